#include "connector/common/base64.h"

#include "base64_codec.h"

namespace connector::common {

DataBuffer base64encode(const DataBuffer& data) {
  DataBuffer text;
  if (data.size == 0) return text;
  const std::size_t length = base64_detail::encodedSize(data.size);
  text.reserve(length);
  base64_detail::encode(data.data, data.size, text.getData());
  text.size = length;
  return text;
}

DataBuffer base64decode(const DataBuffer& text) {
  DataBuffer data;
  if (text.size == 0) return data;
  data.reserve(base64_detail::decodedSizeBound(text.size) + base64_detail::kDecodeSlack);
  const std::ptrdiff_t length = base64_detail::decode(text.data, text.size, data.getData());
  if (length <= 0) return DataBuffer();
  data.size = static_cast<std::size_t>(length);
  return data;
}

}  // namespace connector::common
