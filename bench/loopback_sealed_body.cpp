// Prints the body that loopback_bench posts to the mobile JSON route: a 1 KiB
// echo request sealed with the key given as the first argument, so that an
// outside load generator (scripts/web_load.sh) can send the same bytes. With
// a count as the second argument it prints instead the sealed request of that
// many echo messages, {"messages":{"Echo":[{},{},...]}}, each with a content
// of as many bytes as a third argument asks for ({"content":"ppp"}), whose
// cost to the server scripts/container_memory.sh measures.

#include <cstdlib>
#include <iostream>
#include <string>

#include "mobile_messages.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 4) {
    std::cerr << "usage: loopback_sealed_body KEY [ECHOES [CONTENT_BYTES]]\n";
    return 2;
  }
  const std::string key = argv[1];
  if (argc >= 3) {
    const std::size_t count = std::strtoull(argv[2], nullptr, 10);
    const std::size_t content = argc == 4 ? std::strtoull(argv[3], nullptr, 10) : 0;
    const std::string entry =
        content == 0 ? "{}" : R"({"content":")" + std::string(content, 'p') + "\"}";
    std::string json = R"({"messages":{"Echo":[)";
    json.reserve(json.size() + (entry.size() + 1) * count + 3);
    for (std::size_t i = 0; i < count; ++i) {
      if (i != 0) json += ',';
      json += entry;
    }
    json += "]}}";
    std::cout << connector::loopback::seal(key, json);
    return 0;
  }
  const std::string text(1024 - connector::loopback::echoRequest("", key.size()).size(), 'p');
  std::cout << connector::loopback::seal(key, connector::loopback::echoRequest(text, key.size()));
  return 0;
}
