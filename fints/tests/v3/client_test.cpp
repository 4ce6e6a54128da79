/*
 * Builds FinTs3Client against a test bank to show that construction checks the PIN but neither
 * logs nor sends, and that close(), even when repeated, sends nothing either.
 */
#include "fints/src/v3/client.h"

#include <gtest/gtest.h>

#include "fints/src/core/errors.h"
#include "fints/tests/support/fints_bank.h"
#include "fints/tests/support/qt_loop.h"

namespace korvane::fints {
namespace {

using testing::FinTsBank;
using testing::HttpAnswer;
using testing::Received;

TEST(FintsClient, ConstructionChecksThePinAndSendsNothing) {
  FinTsBank bank([](const Received&) { return HttpAnswer{}; });
  const FinTsConfig config(
      {.url = bank.url(), .bankCode = "12030000", .userId = "kunde1", .productId = "P"});
  EXPECT_THROW(FinTs3Client(config, {}, " Kv8mQ3zT"), FinTsArgumentError);
  ProtocolEnvironment env;
  env.log = [](MessageDirection, const std::string&) {
    ADD_FAILURE() << "the client logs nothing";
  };
  FinTs3Client client(config, {}, "Kv8mQ3zT", env);
  EXPECT_EQ(client.protocol().guard().pin(), "Kv8mQ3zT");
  testing::await(client.close());
  testing::await(client.close());  // twice: the same result
  // The order matters: pin() still worked before close() and throws StateError after it, because
  // the guard has dropped the PIN.
  EXPECT_TRUE(client.protocol().guard().forgotten());
  EXPECT_THROW(client.protocol().guard().pin(), StateError);
  EXPECT_TRUE(bank.received().empty());
}

}  // namespace
}  // namespace korvane::fints
