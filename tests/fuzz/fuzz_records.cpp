// Every record's fromJson on any JSON value: the value itself, each element of an array and
// each member of an object. A record refuses a wrong shape with TypeError and nothing else.
#include "core/errors.h"
#include "core/geo_info.h"
#include "core/json_rules.h"
#include "core/order_status.h"
#include "core/profile.h"
#include "core/social_provider.h"
#include "core/trial_location.h"
#include "core/trial_offer.h"
#include "fuzz_support.h"

namespace {

// Checks a place only when one is present: its code must be two upper-case characters and its
// country must not be empty. Any breach aborts the run through Fuzz::check, so libFuzzer keeps the
// input.
void checkPlace(const std::optional<GeoInfo> &place)
{
    if (!place)
        return;
    Fuzz::check(place->code.size() == 2, "a place whose code is not two characters");
    Fuzz::check(place->code == place->code.toUpper(), "a place whose code is not upper case");
    Fuzz::check(!place->country.isEmpty(), "a place without a country");
}

// Catches TypeError and nothing else. Any other exception leaves the lambda and reaches the fuzzer
// as a crash.
template<typename Build>
void refusesOnlyWithTypeError(Build build)
{
    try {
        build();
    } catch (const TypeError &) {
    }
}

void readAll(const Json &value)
{
    // GeoInfo, TrialLocation and SocialProvider are called outside the TypeError guard, so they
    // must take every JSON shape without throwing.
    checkPlace(GeoInfo::fromJson(value));
    refusesOnlyWithTypeError([&] { checkPlace(Profile::fromJson(value).geo); });
    refusesOnlyWithTypeError([&] { OrderStatus::fromJson(value); });
    refusesOnlyWithTypeError([&] {
        for (const TrialLocation &location : TrialOffer::fromJson(value).locations)
            checkPlace(location.geo);
    });
    checkPlace(TrialLocation::fromJson(value).geo);
    SocialProvider::fromJson(value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Json value;
    try {
        value = JsonRules::parse(
            QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size)));
    } catch (const DecodeError &) {
        return 0;
    }
    readAll(value);
    // Goes one level down only: each array element or object member is read as a record of its
    // own.
    if (value.is_array() || value.is_object()) {
        for (const Json &element : value)
            readAll(element);
    }
    return 0;
}
