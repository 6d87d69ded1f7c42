/*
 * Hands out one zero sample, built on first call and shared by every caller.
 */
#include "stats.h"

std::shared_ptr<const Stats> Stats::zero()
{
    static const std::shared_ptr<const Stats> sample = std::make_shared<const Stats>();
    return sample;
}
