// Prints the body that loopback_bench posts to the mobile JSON route: a 1 KiB
// echo request sealed with the key given as the only argument, so that an
// outside load generator (scripts/web_load.sh) can send the same bytes.

#include <iostream>
#include <string>

#include "mobile_messages.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: loopback_sealed_body KEY\n";
    return 2;
  }
  const std::string key = argv[1];
  const std::string text(1024 - connector::loopback::echoRequest("", key.size()).size(), 'p');
  std::cout << connector::loopback::seal(key, connector::loopback::echoRequest(text, key.size()));
  return 0;
}
