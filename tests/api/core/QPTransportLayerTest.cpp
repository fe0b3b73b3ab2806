#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <regex>

#include "brivane/api/account/QPAccountAPI.h"
#include "brivane/api/core/QPTransportLayer.h"
#include "brivane/api/settings/QPSettingsAPI.h"
#include "brivane/api/user/QPUserAPI.h"
#include "support/TestSupport.h"

namespace brivane {
namespace {

using test::Captured;
using test::SandboxClient;
using test::ScriptedServer;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Optional;
using ::testing::StartsWith;

std::shared_ptr<QPTransportLayer> transportFor(std::optional<std::string> url,
                                               std::optional<std::string> program = "P",
                                               std::optional<std::string> token = std::nullopt) {
  auto setting = std::make_shared<QPApiClientSetting>();
  setting->setUrlStr(std::move(url));
  setting->setProgramCode(std::move(program));
  setting->setPartnerReferencePrefix("PFX");
  auto tokens = std::make_shared<QPDefaultAccessTokenProvider>();
  tokens->setAccessToken(std::move(token));
  return std::make_shared<QPTransportLayer>(tokens, setting);
}

// One JSON-entry request's outcome.
using TransportCall = Captured<boost::json::value>;

TEST(QPTransportURL, JoinsBaseAndPathWithoutAddingOrLosingSlashes) {
  struct Case {
    const char* base;
    const char* path;
    const char* expected;
  } cases[] = {
      {"http://h/api/", "/token", "http://h/api/token"},   {"http://h/api", "token", "http://h/apitoken"},
      {"http://h/api//", "/token", "http://h/api//token"}, {"http://h/api", "/token", "http://h/api/token"},
      {"http://h/api/", "token", "http://h/api/token"},
  };
  for (const Case& c : cases) {
    QPURLComponents components;
    components.path = c.path;
    EXPECT_EQ(transportFor(c.base)->composeURL(components), c.expected) << c.base << " + " << c.path;
  }
  QPURLComponents noPath;
  EXPECT_EQ(transportFor("http://h/x/")->composeURL(noPath), "http://h/x/");
}

TEST(QPTransportURL, QueryItemsKeepTheirOrderAndAreNotReEncoded) {
  QPURLComponents components;
  components.path = "/p";
  components.queryItems = std::vector<QPURLQueryItem>{{"b", "2"}, {"a", "x y"}, {"flag", std::nullopt}};
  // Only characters a URL cannot carry are escaped; '&' in a value is not.
  EXPECT_EQ(transportFor("http://h")->composeURL(components), "http://h/p?b=2&a=x%20y&flag");
  components.queryItems = std::vector<QPURLQueryItem>{};
  EXPECT_EQ(transportFor("http://h")->composeURL(components), "http://h/p?");
}

// The decision table, without a network: status, content type and body in, error out.
class ErrorFromResponse : public ::testing::Test {
 protected:
  std::optional<QPError> decide(long status, const char* contentType, const std::string& body,
                                std::optional<QPError> networkError = std::nullopt) {
    QPHTTPResponse response;
    response.url = "http://h/token?x=1";
    response.statusCode = status;
    if (contentType != nullptr) response.headerFields.emplace_back("Content-Type", contentType);
    return transport->errorFromResponse(&response, networkError, &body);
  }
  std::shared_ptr<QPTransportLayer> transport = transportFor("http://h");
};

TEST_F(ErrorFromResponse, StatusContentTypeAndBodyDecide) {
  const char* json = "application/json";
  const char* grant = R"({"error":"invalid_grant","error_description":"RC1234 Wrong password"})";
  const char* coded = R"({"responseCode":"4711","responseDescription":"No."})";
  struct Case {
    long status;
    const char* type;
    std::string body;
    std::optional<std::int64_t> code;        // nil: no error
    std::optional<std::string> description;  // nil: none
  } cases[] = {
      // invalid_grant at 400, 401 and 403: the RC code and the message after it
      {400, "application/json; charset=utf-8", grant, 1234, "Wrong password"},
      {401, json, grant, 1234, "Wrong password"},
      {403, json, grant, 1234, "Wrong password"},
      // ... and without a usable description, code 0
      {401, json, R"({"error":"invalid_grant"})", 0, "Invalid token."},
      {401, json, R"({"error":"invalid_grant","error_description":"bad"})", 0, "Invalid token."},
      {401, json, R"({"error":"invalid_grant","error_description":"RC77"})", 0, "Invalid token."},
      {401, json, R"({"error":"invalid_grant","error_description":42})", 0, "Invalid token."},
      // other error values: the status and the text
      {400, json, R"({"error":"unsupported_grant_type","responseCode":"9"})", 400, "unsupported_grant_type"},
      // the response code form, at any status outside 200-299
      {400, json, coded, 4711, "No."},
      {401, json, coded, 4711, "No."},
      {403, json, coded, 4711, "No."},
      {402, json, coded, 4711, "No."},
      {404, json, coded, 4711, "No."},
      {500, json, coded, 4711, "No."},
      {302, json, coded, 4711, "No."},
      {199, json, coded, 4711, "No."},
      {300, json, coded, 4711, "No."},
      {500, json, R"({"responseCode":12})", 12, std::nullopt},
      // numbers where texts belong: the shortest text of the same number
      {400, json, R"({"responseCode":"1","responseDescription":5.5})", 1, "5.5"},
      {400, json, R"({"responseCode":"1","responseDescription":1000000001.0})", 1, "1000000001"},
      {400, json, R"({"responseCode":"1","responseDescription":-0.125})", 1, "-0.125"},
      {400, json, R"({"error":12.5})", 400, "12.5"},
      // where the status alone says nothing
      {400, json, R"({"message":"x"})", std::nullopt, std::nullopt},
      {402, json, R"({"error":"invalid_grant"})", std::nullopt, std::nullopt},  // 402 ignores "error"
      {404, "text/html", "<html></html>", std::nullopt, std::nullopt},
      {401, nullptr, R"({"error":"invalid_grant"})", std::nullopt, std::nullopt},  // no JSON content type
      {500, json, "not json", std::nullopt, std::nullopt},
      {204, json, R"({"error":"x"})", std::nullopt, std::nullopt},
      // response codes beyond the integer range saturate; texts count their leading integer
      {500, json, R"({"responseCode":1e300})", INT64_MAX, std::nullopt},
      {500, json, R"({"responseCode":-1e300})", INT64_MIN, std::nullopt},
      {500, json, R"({"responseCode":1e400})", INT64_MAX, std::nullopt},
      {500, json, R"({"responseCode":18446744073709551615})", INT64_MAX, std::nullopt},
      {500, json, R"({"responseCode":12.9})", 12, std::nullopt},
      {500, json, R"({"responseCode":"99999999999999999999"})", INT64_MAX, std::nullopt},
      {500, json, R"({"responseCode":"-42"})", -42, std::nullopt},
      {500, json, R"({"responseCode":" +7 apples"})", 7, std::nullopt},
      {500, json, R"({"responseCode":"-99999999999999999999"})", INT64_MIN, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + " " + c.body);
    auto error = decide(c.status, c.type, c.body);
    ASSERT_EQ(error.has_value(), c.code.has_value());
    if (!error) continue;
    EXPECT_EQ(error->code(), *c.code);
    EXPECT_EQ(error->description(), c.description);
    EXPECT_EQ(error->domain(), "http://h/token?x=1");
  }
  QPError network("net", 7, "down");
  EXPECT_EQ(decide(404, "text/html", "", network), network);
  EXPECT_EQ(transport->errorFromResponse(nullptr, network, nullptr), network);
}

TEST_F(ErrorFromResponse, ServiceUnavailableIgnoresTheBody) {
  auto error = decide(503, "application/json", R"({"responseCode":"1","error":"invalid_grant"})");
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), 503);
  EXPECT_THAT(error->description(), Optional(StartsWith("An API returned status code 503 - ")));
  EXPECT_THAT(error->description(), Optional(HasSubstr("http://h/token?x=1")));
}

// Wire-level: what actually reaches a server.
TEST(QPTransportWire, GetCarriesTheRequestItemsThenTheIdentifyingParameters) {
  SandboxClient client;
  Captured<QPGetCountriesResponse> captured;
  QPGetCountriesRequest request;
  request.onlyProgramCountries = true;
  client.provider->settingsAPI()->getCountries(request, captured.completion());
  ASSERT_TRUE(captured.wait());
  ASSERT_FALSE(captured.error) << captured.error->toString();
  EXPECT_THAT(
      client.sandbox.lastQuery("/settings/country"),
      MatchesRegex("localDate=[0-9]{4}-[0-9]{2}-[0-9]{2}&localTime=[0-9]{6}&onlyProgramCountries=true&"
                   "partnerReference=TEST[0-9A-Za-z]{10}&programCode=BRIVANE"));
  EXPECT_EQ(client.sandbox.lastHeader("/settings/country", "Authorization"),
            "Bearer " + *client.tokens->getAccessToken());
  EXPECT_EQ(client.sandbox.lastHeader("/settings/country", "Accept"), "application/json");
  EXPECT_EQ(client.sandbox.lastHeader("/settings/country", "Content-Type"), "application/json");
  EXPECT_EQ(client.sandbox.lastBody("/settings/country"), "");
}

// The body holds the parameters and the identifying ones, which overwrite the caller's; the IP
// address goes into its header instead, also when it is the only parameter.
TEST(QPTransportWire, BodyHoldsTheParametersAndOverwritesIdentifyingOnes) {
  SandboxClient client;
  struct Case {
    const char* method;
    boost::json::object params;
    boost::json::object rest;  // the body besides partnerReference
    const char* ipAddress;
  } cases[] = {
      {"POST",
       {{"amount", "10.5"}, {"programCode", "MINE"}, {"X-Ip-Address", "10.1.2.3"}},
       {{"amount", "10.5"}, {"programCode", "BRIVANE"}},
       "10.1.2.3"},
      {"PUT", {{"X-Ip-Address", "1.1.1.1"}}, {{"programCode", "BRIVANE"}}, "1.1.1.1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    TransportCall call;
    client.provider->apiClientModule()->transportLayer()->loadRequestWithURLComponents(
        QPURLComponents{"/echo", {}}, c.method, c.params, call.transport());
    ASSERT_TRUE(call.wait());
    boost::json::object body = boost::json::parse(client.sandbox.lastBody("/echo")).as_object();
    EXPECT_THAT(std::string(body.at("partnerReference").as_string()), MatchesRegex("TEST[0-9A-Za-z]{10}"));
    body.erase("partnerReference");
    EXPECT_EQ(body, c.rest);
    EXPECT_EQ(client.sandbox.lastHeader("/echo", "X-Ip-Address"), c.ipAddress);
    EXPECT_EQ(client.sandbox.lastQuery("/echo"), "");  // no query items without a GET
  }
}

// The networking keeps easy handles and header lists from call to call: nothing of one call (its
// method, body, headers) may reach the next.
TEST(QPTransportWire, ConsecutiveCallsCarryNothingOfTheOneBefore) {
  SandboxClient client;
  auto transport = client.provider->apiClientModule()->transportLayer();
  struct Step {
    const char* method;
    const char* token;
    std::optional<boost::json::object> params;  // nil: a GET with query items
    const char* bodyHas;                        // nullptr: no body
  } steps[] = {
      {"POST", "first", boost::json::object{{"amount", "1"}, {"X-Ip-Address", "10.0.0.1"}},
       "\"amount\":\"1\""},
      {"GET", "second", std::nullopt, nullptr},
      {"DELETE", "second", boost::json::object{}, nullptr},
      {"PUT", "first", boost::json::object{{"amount", "2"}}, "\"amount\":\"2\""},
      {"GET", "first", std::nullopt, nullptr},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(std::string(step.method) + " " + step.token);
    client.tokens->setAccessToken(step.token);
    QPURLComponents components;
    components.path = "/echo";
    if (!step.params) components.queryItems = std::vector<QPURLQueryItem>{{"a", "1"}};
    TransportCall call;
    transport->loadRequestWithURLComponents(components, step.method, step.params, call.transport());
    ASSERT_TRUE(call.wait());
    const std::string body = client.sandbox.lastBody("/echo");
    if (step.bodyHas) {
      EXPECT_THAT(body, HasSubstr(step.bodyHas));
    } else {
      EXPECT_EQ(body, "");
    }
    EXPECT_EQ(client.sandbox.lastQuery("/echo").empty(), step.params.has_value());
    EXPECT_EQ(client.sandbox.lastHeader("/echo", "Authorization"), std::string("Bearer ") + step.token);
    EXPECT_EQ(client.sandbox.lastHeader("/echo", "X-Ip-Address"),
              step.params && step.params->contains("X-Ip-Address") ? "10.0.0.1" : "");
  }
}

TEST(QPTransportWire, EmptyParametersSendNoBodyAndAnUnsetPrefixPrintsNull) {
  SandboxClient client;
  auto setting = std::make_shared<QPApiClientSetting>();
  setting->setUrlStr(client.sandbox.baseUrl());
  setting->setProgramCode("BRIVANE");
  auto transport = std::make_shared<QPTransportLayer>(nullptr, setting);
  TransportCall call;
  QPURLComponents components;
  components.path = "/echo";
  components.queryItems = std::vector<QPURLQueryItem>{};
  transport->loadRequestWithURLComponents(components, "DELETE", boost::json::object{}, call.transport());
  ASSERT_TRUE(call.wait());
  EXPECT_EQ(client.sandbox.lastBody("/echo"), "");
  EXPECT_THAT(client.sandbox.lastQuery("/echo"),
              MatchesRegex("partnerReference=\\(null\\)[0-9A-Za-z]{10}&programCode=BRIVANE"));
  EXPECT_EQ(client.sandbox.lastHeader("/echo", "Authorization"), "");  // no token provider: no header
}

TEST(QPTransportWire, EmptyTokenStillSendsTheBearerPrefix) {
  SandboxClient client;
  client.tokens->setAccessToken("");
  Captured<QPGetCountriesResponse> captured;
  client.provider->settingsAPI()->getCountries(QPGetCountriesRequest(), captured.completion());
  ASSERT_TRUE(captured.wait());
  EXPECT_EQ(client.sandbox.lastHeader("/settings/country", "Authorization"),
            "Bearer");  // trailing blank trimmed
  ASSERT_TRUE(captured.error);
  EXPECT_EQ(captured.error->code(), 4001);
}

// Each row of the failure table, through a real HTTP exchange and the typed completion.
TEST(QPTransportWire, FailureTableEndToEnd) {
  ScriptedServer server;
  QPApiProviderOption option;
  option.url = server.baseUrl();
  option.programCode = "P";
  QPApiProvider provider(option);
  const char* json = "application/json";
  struct Row {
    int status;
    const char* type;
    std::string body;
    std::optional<std::string> domain;  // nil: the URL; "": no error
    std::int64_t code;
  } rows[] = {
      {401, json, R"({"error":"invalid_grant","error_description":"RC1234 Wrong password"})", {}, 1234},
      {400, json, R"({"error":"invalid_grant"})", {}, 0},
      {403, json, R"({"error":"access_denied"})", {}, 403},
      {402, json, R"({"responseCode":"77","responseDescription":"x"})", {}, 77},
      {503, "text/plain", "busy", {}, 503},
      {404, "text/html", "<html>gone</html>", std::string(QPErrorDomainJSON), -1},
      {200, "text/plain", "not json", std::string(QPErrorDomainJSON), -1},
      {204, "", "", std::string(QPErrorDomainJSON), -1},
      // A non-2xx JSON answer without "error" or "responseCode" is delivered as a success.
      {400, json, R"({"responseDescription":"kept"})", "", 0},
  };
  for (const Row& row : rows) {
    server.answer(row.status, row.type, row.body);
    Captured<QPGetCountriesResponse> captured;
    provider.settingsAPI()->getCountries(QPGetCountriesRequest(), captured.completion());
    ASSERT_TRUE(captured.wait()) << row.status;
    if (row.domain == "") {
      ASSERT_FALSE(captured.error);
      EXPECT_EQ(captured.response->responseDescription, "kept");
      continue;
    }
    ASSERT_TRUE(captured.error) << row.status;
    EXPECT_FALSE(captured.response);
    if (row.domain) {
      EXPECT_EQ(captured.error->domain(), *row.domain) << row.status;
    } else {
      EXPECT_THAT(captured.error->domain(), StartsWith(server.baseUrl() + "/settings/country?localDate="))
          << row.status;
      EXPECT_EQ(captured.error->code(), row.code) << row.status;
    }
  }
}

TEST(QPTransportWire, SandboxFaultsMapToStatusJSONAndNetworkErrors) {
  SandboxClient client;
  auto transport = client.provider->apiClientModule()->transportLayer();
  struct Case {
    sandbox::Fault fault;
    std::string domainPrefix;
    std::optional<std::int64_t> code;
  } cases[] = {
      {sandbox::Fault::ServiceUnavailable, client.sandbox.baseUrl(), 503},
      {sandbox::Fault::NotFoundHtml, std::string(QPErrorDomainJSON), {}},
      {sandbox::Fault::NotJson, std::string(QPErrorDomainJSON), {}},
      {sandbox::Fault::NoContent, std::string(QPErrorDomainJSON), {}},
      {sandbox::Fault::Delay, std::string(QPErrorDomainNetwork), 28},  // time-out
      {sandbox::Fault::Reset, std::string(QPErrorDomainNetwork), {}},
  };
  for (const Case& c : cases) {
    // Only the delayed answer must outlast the time-out; the others get all the time they need.
    transport->setTimeoutInterval(c.fault == sandbox::Fault::Delay ? std::chrono::milliseconds(300)
                                                                   : std::chrono::milliseconds(10000));
    client.sandbox.injectFault("/settings/country", c.fault, 1, std::chrono::milliseconds(2000));
    Captured<QPGetCountriesResponse> captured;
    client.provider->settingsAPI()->getCountries(QPGetCountriesRequest(), captured.completion());
    ASSERT_TRUE(captured.wait()) << static_cast<int>(c.fault);
    EXPECT_EQ(captured.calls, 1);
    ASSERT_TRUE(captured.error) << static_cast<int>(c.fault);
    EXPECT_THAT(captured.error->domain(), StartsWith(c.domainPrefix)) << static_cast<int>(c.fault);
    if (c.code) {
      EXPECT_EQ(captured.error->code(), *c.code) << static_cast<int>(c.fault);
    }
    EXPECT_TRUE(captured.error->description() && !captured.error->description()->empty());
  }
}

// A top-level fragment is an answer too; one past the maximum size fails clearly.
TEST(QPTransportWire, FragmentsAreAcceptedAndOversizedBodiesFailClearly) {
  for (const bool oversized : {false, true}) {
    ScriptedServer server;
    server.answer(200, "application/json",
                  oversized ? "[" + std::string(200000, ' ') + "]" : "\"just text\"");
    auto transport = transportFor(server.baseUrl());
    transport->setMaximumResponseSize(100000);
    TransportCall call;
    transport->loadRequestWithURLComponents(QPURLComponents{"/t", {}}, "GET", std::nullopt, call.transport());
    ASSERT_TRUE(call.wait());
    if (!oversized) {
      ASSERT_FALSE(call.error);
      EXPECT_EQ(*call.response, "just text");
      continue;
    }
    ASSERT_TRUE(call.error);
    EXPECT_EQ(call.error->domain(), QPErrorDomainClient);
    EXPECT_EQ(call.error->code(), QPClientErrorBodyTooLarge);
  }
}

// Small answers are read on the main context where they arrive; large ones away from it, so
// that parsing them does not stall the host's main loop. Either way the JSON is whole.
TEST(QPTransportThreads, LargeAnswersAreReadAwayFromTheMainContext) {
  struct Case {
    std::size_t entries;
    bool onMainContext;
  } cases[] = {{10, true}, {60000, false}};  // 5 bytes an entry: 50 bytes and 293 KiB
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entries);
    std::string body = "[";
    for (std::size_t i = 0; i < c.entries; ++i) body += (i == 0 ? "" : ",") + std::string("\"AT\"");
    body += "]";
    ScriptedServer server;
    server.answer(200, "application/json", body);
    auto transport = transportFor(server.baseUrl());
    std::atomic<int> calls = 0;
    std::atomic<bool> onMainContext = false;
    std::atomic<std::size_t> length = 0;
    transport->loadRequestWithURLComponents(
        QPURLComponents{"/list", {}}, "GET", std::nullopt,
        [&](std::optional<boost::json::value> json, std::optional<QPError> error) {
          onMainContext = g_main_context_is_owner(g_main_context_default());
          if (!error && json && json->is_array()) length = json->get_array().size();
          ++calls;
        });
    ASSERT_TRUE(QPMainQueue::runUntil([&] { return calls > 0; }, std::chrono::seconds(10)));
    QPMainQueue::runFor(std::chrono::milliseconds(20));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(onMainContext, c.onMainContext);
    EXPECT_EQ(length, c.entries);
  }
}

// Where a completion under test runs: that of an operation, or that of the transport itself
// (which runs inside the networking's own pass).
enum class From { Operation, Transport };

// Starts a call of the countries list from `from` whose completion runs `then`.
void callCountriesThen(const SandboxClient& client, From from, std::function<void()> then) {
  if (from == From::Operation) {
    client.provider->settingsAPI()->getCountries(
        QPGetCountriesRequest(),
        [then](std::optional<QPError>, std::shared_ptr<QPGetCountriesResponse>) { then(); });
  } else {
    client.provider->settingsAPI()->transportLayer()->loadRequestWithURLComponents(
        QPURLComponents{"/settings/country", std::vector<QPURLQueryItem>{}}, "GET", std::nullopt,
        [then](std::optional<boost::json::value>, std::optional<QPError>) { then(); });
  }
}

// A completion (of an operation, or of the transport, which runs inside the networking's own
// pass) may wait for another call in a nested main loop (a host's modal wait): the nested loop
// still drives the networking and the main queue.
TEST(QPCompletionContract, ACompletionMayWaitForAnotherCallInANestedLoop) {
  SandboxClient client;
  for (From from : {From::Operation, From::Transport}) {
    SCOPED_TRACE(from == From::Operation ? "operation" : "transport");
    Captured<QPGetCountriesResponse> inner;
    bool innerSeenInside = false;
    int outerCalls = 0;
    auto waitForInner = [&] {
      ++outerCalls;
      client.provider->settingsAPI()->getCountries(QPGetCountriesRequest(), inner.completion());
      innerSeenInside = inner.wait();
    };
    callCountriesThen(client, from, waitForInner);
    ASSERT_TRUE(
        QPMainQueue::runUntil([&] { return outerCalls > 0 && inner.calls > 0; }, std::chrono::seconds(20)));
    EXPECT_TRUE(innerSeenInside);
    EXPECT_EQ(outerCalls, 1);
    EXPECT_EQ(inner.calls, 1);
    EXPECT_TRUE(inner.response && inner.response->countries);
  }
}

// An operation that fails before sending, started from inside a completion (of an operation or
// of the transport), still completes only after it has returned.
TEST(QPCompletionContract, AnEarlyFailureStartedInsideACompletionCompletesAfterItReturns) {
  SandboxClient client;
  for (From from : {From::Operation, From::Transport}) {
    SCOPED_TRACE(from == From::Operation ? "operation" : "transport");
    Captured<QPResponseBase> early;
    int callsWhenReturned = -1;
    bool outerDone = false;
    auto startEarlyFailure = [&] {
      client.provider->userAPI()->validatePassword(nullptr, early.completion());
      callsWhenReturned = early.calls;
      outerDone = true;
    };
    callCountriesThen(client, from, startEarlyFailure);
    ASSERT_TRUE(
        QPMainQueue::runUntil([&] { return outerDone && early.calls > 0; }, std::chrono::seconds(10)));
    EXPECT_EQ(callsWhenReturned, 0);
    EXPECT_EQ(early.calls, 1);
    ASSERT_TRUE(early.error);
    EXPECT_EQ(early.error->code(), QPClientErrorMissingArgument);
  }
}

TEST(QPTransportSettings, MissingURLOrProgramCodeFailsWithoutSending) {
  for (auto [url, program] :
       {std::pair<std::optional<std::string>, std::optional<std::string>>{std::nullopt, "P"},
        {"http://127.0.0.1:1", std::nullopt}}) {
    TransportCall call;
    transportFor(url, program)
        ->loadRequestWithURLComponents(QPURLComponents{"/x", {}}, "GET", std::nullopt, call.transport());
    ASSERT_TRUE(call.wait());
    ASSERT_TRUE(call.error);
    EXPECT_EQ(call.error->domain(), QPErrorDomainClient);
    EXPECT_EQ(call.error->code(), QPClientErrorMissingSetting);
  }
}

// The completion contract.
TEST(QPCompletionContract, RunsOnceOnTheMainQueueNeverBeforeReturning) {
  SandboxClient client;
  Captured<QPGetCountriesResponse> captured;
  client.provider->settingsAPI()->getCountries(QPGetCountriesRequest(), captured.completion());
  EXPECT_EQ(captured.calls, 0);
  ASSERT_TRUE(captured.wait());
  QPMainQueue::runFor(std::chrono::milliseconds(50));
  EXPECT_EQ(captured.calls, 1);
  EXPECT_TRUE(captured.onMainThread);
  ASSERT_TRUE(captured.response);
  EXPECT_FALSE(captured.error);
}

TEST(QPCompletionContract, AnEmptyCompletionIsSkippedButTheCallIsMade) {
  SandboxClient client;
  std::uint64_t before = client.sandbox.requestCount();
  client.provider->settingsAPI()->getCountries(QPGetCountriesRequest(), nullptr);
  EXPECT_TRUE(
      QPMainQueue::runUntil([&] { return client.sandbox.requestCount() > before; }, std::chrono::seconds(5)));
  QPMainQueue::runFor(std::chrono::milliseconds(50));
}

TEST(QPCompletionContract, ReleasingTheClientMidFlightStillDeliversOnce) {
  SandboxClient client;
  client.sandbox.injectFault("/settings/country", sandbox::Fault::Delay, 1, std::chrono::milliseconds(200));
  Captured<QPGetCountriesResponse> captured;
  client.provider->settingsAPI()->getCountries(QPGetCountriesRequest(), captured.completion());
  client.provider.reset();  // provider, module, families and transport go away
  ASSERT_TRUE(captured.wait());
  QPMainQueue::runFor(std::chrono::milliseconds(50));
  EXPECT_EQ(captured.calls, 1);
  ASSERT_FALSE(captured.error);
  ASSERT_TRUE(captured.response && captured.response->countries);
  EXPECT_FALSE(captured.response->countries->empty());
}

// Calls that fail before sending and calls that are sent share the networking thread's wake-up:
// started together from several threads, each still completes once, with its own outcome.
TEST(QPCompletionContract, EarlyFailuresAndSentCallsStartedTogetherEachCompleteOnce) {
  SandboxClient client;
  QPApiProviderOption unconfigured;  // no URL: fails before sending
  unconfigured.programCode = "P";
  QPApiProvider broken(unconfigured);
  constexpr int kCalls = 60;
  std::vector<Captured<QPGetCountriesResponse>> captured(kCalls);
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t) {
    threads.emplace_back([&, t] {
      for (int i = t; i < kCalls; i += 3) {
        QPApiProvider& provider = i % 2 == 0 ? *client.provider : broken;
        provider.settingsAPI()->getCountries(QPGetCountriesRequest(), captured[i].completion());
      }
    });
  }
  for (auto& thread : threads) thread.join();
  ASSERT_TRUE(QPMainQueue::runUntil(
      [&] {
        for (auto& c : captured)
          if (c.calls == 0) return false;
        return true;
      },
      std::chrono::seconds(20)));
  QPMainQueue::runFor(std::chrono::milliseconds(50));
  for (int i = 0; i < kCalls; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(captured[i].calls, 1);
    EXPECT_TRUE(captured[i].onMainThread);
    if (i % 2 == 0) {
      EXPECT_FALSE(captured[i].error);
      EXPECT_TRUE(captured[i].response && captured[i].response->countries);
    } else {
      ASSERT_TRUE(captured[i].error);
      EXPECT_EQ(captured[i].error->domain(), QPErrorDomainClient);
      EXPECT_EQ(captured[i].error->code(), QPClientErrorMissingSetting);
    }
  }
}

TEST(QPTransportRedirects, CredentialsFollowOnlyWithinTheOrigin) {
  ScriptedServer home, foreign;
  // "localhost" names the same machine but another origin than "127.0.0.1".
  const std::string otherHost = "http://localhost:" + home.baseUrl().substr(home.baseUrl().rfind(':') + 1);
  struct Case {
    const char* path;
    int status;
    std::string location;
    std::optional<std::int64_t> clientCode;  // nil: the call succeeds at "/token"
    const char* methodThere;                 // the method "/token" receives
  } cases[] = {
      {"/to-foreign", 307, foreign.baseUrl() + "/token", QPClientErrorRedirectRefused, nullptr},
      {"/to-other-host", 308, otherHost + "/token", QPClientErrorRedirectRefused, nullptr},
      {"/to-home", 307, home.baseUrl() + "/token", std::nullopt, "POST"},
      {"/relative", 308, "/token", std::nullopt, "POST"},
      {"/found", 302, "/token", std::nullopt, "GET"},
      {"/see-other", 303, home.baseUrl() + "/token", std::nullopt, "GET"},
      {"/loop", 307, "/loop", std::nullopt, nullptr},
  };
  for (const Case& c : cases) home.route(c.path, {c.status, "", "", {{"Location", c.location}}});
  for (const Case& c : cases) {
    auto transport = transportFor(home.baseUrl(), "P", "secret-token");
    TransportCall call;
    std::size_t before = home.seen().size();
    transport->loadRequestWithFormURLComponents(
        QPURLComponents{c.path, {}}, QPFormParams{{"username", "u"}, {"password", "pw"}}, call.transport());
    ASSERT_TRUE(call.wait()) << c.path << ": the call hangs";
    EXPECT_TRUE(foreign.seen().empty()) << c.path << ": something reached the other origin";
    if (c.clientCode) {
      ASSERT_TRUE(call.error) << c.path;
      EXPECT_EQ(call.error->domain(), QPErrorDomainClient) << c.path;
      EXPECT_EQ(call.error->code(), *c.clientCode) << c.path;
      EXPECT_THAT(call.error->description(), Optional(HasSubstr("another origin"))) << c.path;
      continue;
    }
    if (c.methodThere == nullptr) {  // a redirect loop ends with an error
      ASSERT_TRUE(call.error) << c.path;
      EXPECT_EQ(call.error->domain(), QPErrorDomainNetwork);
      continue;
    }
    ASSERT_FALSE(call.error) << c.path << ": " << call.error->toString();
    auto seen = home.seen();
    ASSERT_EQ(seen.size(), before + 2) << c.path;
    EXPECT_EQ(seen.back().path, "/token") << c.path;
    EXPECT_EQ(seen.back().method, c.methodThere) << c.path;
    EXPECT_EQ(seen.back().authorization, "Bearer secret-token") << c.path;
    EXPECT_EQ(seen.back().body, std::string(c.methodThere) == "POST" ? "username=u&password=pw&" : "")
        << c.path;
  }
}

TEST(QPTransportFormBody, SeparatorsInKeysOrValuesFailBeforeSending) {
  ScriptedServer server;
  struct Case {
    QPFormParams params;
    bool sent;
  } cases[] = {
      {{{"username", "bob&grant_type=client_credentials"}, {"password", "p"}}, false},
      {{{"username", "bob"}, {"password", "a=b"}}, false},
      {{{"user&name", "bob"}}, false},
      {{{"user=name", "bob"}}, false},
      {{{"username", "bob"}, {"password", "p+q%20 r"}}, true},  // sent as it is
  };
  for (const Case& c : cases) {
    server.answer(200, "application/json", "{}");
    auto transport = transportFor(server.baseUrl());
    TransportCall call;
    std::string marker = "/form-" + std::to_string(&c - cases);
    transport->loadRequestWithFormURLComponents(QPURLComponents{marker, {}}, c.params, call.transport());
    ASSERT_TRUE(call.wait());
    if (c.sent) {
      EXPECT_FALSE(call.error);
      EXPECT_EQ(server.lastTarget(), marker);
      continue;
    }
    ASSERT_TRUE(call.error);
    EXPECT_EQ(call.error->domain(), QPErrorDomainClient);
    EXPECT_EQ(call.error->code(), QPClientErrorUnsendableFormValue);
    EXPECT_NE(server.lastTarget(), marker) << "nothing may be sent";
    EXPECT_THAT(call.error->description(), Optional(::testing::Not(HasSubstr("bob"))));
  }
}

TEST(QPTransportErrors, ServiceUnavailableHidesCookiesAndCredentials) {
  QPHTTPResponse response;
  response.url = "http://h/x";
  response.statusCode = 503;
  response.headerFields = {{"Set-Cookie", "session=canary-cookie"},
                           {"WWW-Authenticate", "Bearer canary-realm"},
                           {"authorization", "Bearer canary-token"},
                           {"Retry-After", "120"}};
  auto transport = transportFor("http://h");
  auto error = transport->errorFromResponse(&response, std::nullopt, nullptr);
  ASSERT_TRUE(error);
  EXPECT_THAT(error->description(), Optional(HasSubstr("Retry-After: 120")));
  EXPECT_THAT(error->description(), Optional(HasSubstr("Set-Cookie")));
  EXPECT_THAT(error->description(), Optional(::testing::Not(HasSubstr("canary"))));
}

// A CR, LF or NUL in a header value would let the caller add headers of its choosing.
TEST(QPTransportHeaders, ControlCharactersInHeaderValuesFailBeforeSending) {
  ScriptedServer server;
  using namespace std::string_literals;
  struct Case {
    std::string token;
    std::optional<std::string> ipAddr;
    bool form;
    bool sent;
  } cases[] = {
      {"t\r\nX-Evil: injected", std::nullopt, false, false},
      {"t\nX-Evil: injected", std::nullopt, true, false},
      {"t\rX-Evil: injected", std::nullopt, false, false},
      {"t\0X-Evil: injected"s, std::nullopt, false, false},
      {"t", "1.2.3.4\r\nX-Evil: injected", false, false},
      {"t", "1.2.3.4\nX-Evil: injected", false, false},
      {"t", "1.2.3.4\0injected"s, false, false},
      {"tok en\t", "1.2.3.4", false, true},  // blanks and tabs are fine
      {"t", std::nullopt, true, true},
  };
  for (const Case& c : cases) {
    const std::string marker = "/headers-" + std::to_string(&c - cases);
    auto transport = transportFor(server.baseUrl(), "P", c.token);
    TransportCall call;
    if (c.form) {
      transport->loadRequestWithFormURLComponents(QPURLComponents{marker, {}}, QPFormParams{{"a", "1"}},
                                                  call.transport());
    } else {
      boost::json::object params{{"amount", "1"}};
      if (c.ipAddr) params["X-Ip-Address"] = *c.ipAddr;
      transport->loadRequestWithURLComponents(QPURLComponents{marker, {}}, "POST", params, call.transport());
    }
    ASSERT_TRUE(call.wait()) << marker;
    EXPECT_EQ(call.calls, 1) << marker;
    if (c.sent) {
      EXPECT_FALSE(call.error) << marker;
      EXPECT_EQ(server.lastTarget(), marker);
      continue;
    }
    ASSERT_TRUE(call.error) << marker;
    EXPECT_EQ(call.error->domain(), QPErrorDomainClient) << marker;
    EXPECT_EQ(call.error->code(), 6) << marker;
    EXPECT_NE(server.lastTarget(), marker) << marker << ": nothing may be sent";
    EXPECT_THAT(call.error->description(), Optional(::testing::Not(HasSubstr("injected")))) << marker;
  }
}

// Each identifier is exactly one path segment: nothing in it can reach another endpoint.
TEST(QPTransportWire, IdentifiersAreOnePercentEncodedPathSegment) {
  ScriptedServer server;
  QPApiProviderOption option;
  option.url = server.baseUrl();
  option.programCode = "P";
  QPApiProvider provider(option);
  struct Case {
    std::string accno;
    std::string reference;
    std::string target;
  } cases[] = {
      {"A1", "../../../user/x/secondaryEmail",
       "/account/A1/storedPaymentOptions/..%2F..%2F..%2Fuser%2Fx%2FsecondaryEmail"},
      {"../settings/country", "R", "/account/..%2Fsettings%2Fcountry/storedPaymentOptions/R"},
      {"A1", "..", "/account/A1/storedPaymentOptions/%2E%2E"},
      {".", "R", "/account/%2E/storedPaymentOptions/R"},
      {"A1", "...", "/account/A1/storedPaymentOptions/..."},
      {"A1", "a?b#c%41", "/account/A1/storedPaymentOptions/a%3Fb%23c%2541"},
      {"A1", "", "/account/A1/storedPaymentOptions/"},  // an empty identifier: an empty segment
      {"A1", "a b\xC3\xBC", "/account/A1/storedPaymentOptions/a%20b%C3%BC"},
      {"A1", "SPO-1_x.y~z", "/account/A1/storedPaymentOptions/SPO-1_x.y~z"},
  };
  for (const Case& c : cases) {
    Captured<QPResponseBase> captured;
    provider.accountAPI()->deleteStoredPaymentOption(
        std::make_shared<QPDeleteStoredPaymentOptionRequest>("CARD"), c.accno, c.reference,
        captured.completion());
    ASSERT_TRUE(captured.wait()) << c.target;
    EXPECT_FALSE(captured.error) << c.target;
    EXPECT_EQ(server.lastTarget(), c.target);
  }
}

// Credentials written into the base URL never reach an error's domain or description.
TEST(QPTransportErrors, UserinfoOfTheBaseURLNeverAppearsInErrors) {
  ScriptedServer server;
  const std::string hostPort = server.baseUrl().substr(std::string("http://").size());
  struct Case {
    std::string base;
    int status;
    std::string contentType;
    std::string body;
    std::int64_t code;
  } cases[] = {
      {"http://user:canary-pw@" + hostPort, 400, "application/json", R"({"responseCode":"7"})", 7},
      {"http://user:canary-pw@" + hostPort, 401, "application/json", R"({"error":"denied"})", 401},
      {"http://user:canary-pw@" + hostPort, 503, "text/plain", "down", 503},
      {"http://canary-user@" + hostPort, 500, "application/json", R"({"responseCode":"9"})", 9},
      {"http://user:canary-pw@127.0.0.1:1", 0, "", "", 7},  // nothing listens: a networking failure
  };
  for (const Case& c : cases) {
    server.answer(c.status, c.contentType, c.body);
    auto transport = transportFor(c.base);
    TransportCall call;
    transport->loadRequestWithURLComponents(QPURLComponents{"/x", {}}, "GET", std::nullopt, call.transport());
    ASSERT_TRUE(call.wait()) << c.base;
    ASSERT_TRUE(call.error) << c.base << " " << c.status;
    const std::string text = call.error->toString();
    EXPECT_THAT(text, ::testing::Not(HasSubstr("canary"))) << text;
    EXPECT_EQ(call.error->domain(),
              c.status != 0 ? server.baseUrl() + "/x" : std::string(QPErrorDomainNetwork))
        << text;
    EXPECT_EQ(call.error->code(), c.code);
  }
}

}  // namespace
}  // namespace brivane
