/*
 * Sets up the PinTanClient base with a factory that builds the FinTs3Protocol as soon as a log
 * sink is passed in.
 */
#include "fints/src/v3/client.h"

#include "fints/src/util/secret.h"

namespace korvane::fints {

FinTs3Client::FinTs3Client(const FinTsConfig& config, FinTsClientOptions options, std::string pin,
                           ProtocolEnvironment environment, TimerStart timers)
    : PinTanClient(
          std::move(options),
          [&](MessageLogSink log) {
            // The captures are references to constructor parameters, so this may run only during
            // construction, and only once, as environment is moved away.
            environment.log = std::move(log);
            auto protocol = std::make_unique<FinTs3Protocol>(config, pin, std::move(environment));
            cleanse(pin);
            return protocol;
          },
          std::move(timers)) {
  cleanse(pin);
}

}  // namespace korvane::fints
