#pragma once

#include <stdexcept>
#include <string>

// Plain failures: everything that is not a refusal by the service. Screens show their
// generic texts for these; only ApiException carries a message meant for the user.
class Failure : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A JSON member of the wrong type in a reply.
class TypeError : public Failure
{
public:
    using Failure::Failure;
};

// A reply body that cannot be turned into text or parsed as JSON, or has the wrong shape.
class DecodeError : public Failure
{
public:
    using Failure::Failure;
};

// No connection, a broken connection, a time-out or any other transport failure.
class NetworkError : public Failure
{
public:
    using Failure::Failure;
};

// The secure store could not read, write or delete a value.
class StoreError : public Failure
{
public:
    using Failure::Failure;
};

// A failed VPN start; the message is also the engine's last error.
class EngineError : public Failure
{
public:
    using Failure::Failure;
};

// The user cancelled the browser sign-in ("CANCELED").
class BrowserSignInCancelled : public Failure
{
public:
    BrowserSignInCancelled() : Failure("CANCELED") { }
};
