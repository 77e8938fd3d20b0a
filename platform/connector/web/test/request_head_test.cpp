// What the web server makes of request heads: the forms of the target, and
// methods as they are written.

#include "request_head.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include <boost/asio/buffer.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/parser.hpp>

namespace connector::http::detail {
namespace {

namespace bhttp = boost::beast::http;

// Each head passes through Beast's parser, then refusalOf(), and, if that has no objection,
// convertHead(). The cases fix where the two refusals divide: 400 for a target that does not suit
// its method, 501 for a method that is not served.
TEST(RequestHeadTest, TargetFormsAndMethods) {
  // The defaults let a refused case stop after its status, since its other fields are not read.
  struct Case {
    const char* name;
    std::string head;  // the request line; Host follows
    unsigned status;   // 0: served, as below
    const char* method = "";
    const char* path = "";
    const char* query = "";
  };
  const Case cases[] = {
      {"origin form", "GET /a/b?x=1&y", 0, "get", "/a/b", "x=1&y"},
      {"absolute form", "POST http://127.0.0.1/messageservice/json/pairingkey", 0, "post",
       "/messageservice/json/pairingkey", ""},
      {"absolute form with a port and a query", "GET https://h:8443/a/?b=c?d", 0, "get", "/a/",
       "b=c?d"},
      {"absolute form, scheme in capitals", "GET HTTP://h/a", 0, "get", "/a", ""},
      {"absolute form without a path", "GET http://h?q", 0, "get", "/", "q"},
      {"absolute form without a host", "GET http:///a", 400},
      {"absolute form with user information", "GET http://user@h/a", 400},
      {"absolute form with a fragment for its path", "GET http://h#f?q", 400},
      {"absolute form of another scheme", "GET ftp://h/a", 400},
      {"absolute form without its slashes", "GET http:/a", 400},
      {"asterisk form for OPTIONS", "OPTIONS *", 0, "options", "*", ""},
      {"asterisk form for GET", "GET *", 400},
      {"target of no form", "GET a/b", 400},
      {"authority form for GET", "GET h:80", 400},
      {"authority form for CONNECT", "CONNECT h:443", 501},
      {"origin form for CONNECT", "CONNECT /a", 400},
      {"method in lower case", "post /a", 501},
      {"method in mixed case", "gEt /a", 501},
      {"unknown method", "BREW /a", 501},
      {"registered method as written", "PROPFIND /a", 0, "propfind", "/a", ""},
  };
  for (const Case& c : cases) {
    const std::string bytes = c.head + " HTTP/1.1\r\nHost: h\r\n\r\n";
    // A parser takes a single message, so each case needs its own. The head read below is a
    // reference into it.
    bhttp::request_parser<bhttp::empty_body> parser;
    boost::beast::error_code error;
    parser.put(boost::asio::buffer(bytes), error);
    // Beast itself must accept every head here, so that a refusal can be put down to refusalOf().
    ASSERT_FALSE(error) << c.name << ": " << error.message();
    ASSERT_TRUE(parser.is_header_done()) << c.name;
    const auto& head = parser.get();
    const std::optional<Refusal> refusal = refusalOf(head);
    if (c.status != 0) {
      ASSERT_TRUE(refusal) << c.name;
      EXPECT_EQ(refusal->status, c.status) << c.name;
      // The text is derived from the status, so a case with a status other than 400 or 501 would
      // need its own text here.
      EXPECT_STREQ(refusal->text, c.status == 400 ? "Bad request." : "Not implemented.") << c.name;
      // convertHead() is called only for heads that refusalOf() lets through.
      continue;
    }
    EXPECT_FALSE(refusal) << c.name;
    const std::unique_ptr<HttpRequest> request = convertHead(head);
    // Methods must be written in capitals in the request but are handed on in lower case: "GET"
    // becomes "get".
    EXPECT_EQ(request->method, c.method) << c.name;
    EXPECT_EQ(request->path, c.path) << c.name;
    EXPECT_EQ(request->query, c.query) << c.name;
  }
}

}  // namespace
}  // namespace connector::http::detail
