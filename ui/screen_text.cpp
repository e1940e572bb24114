// SPDX-License-Identifier: MIT
#include "screen_text.h"

#include <QStringDecoder>

namespace morvane {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

// Decodes as UTF-8; false if the bytes are not valid UTF-8.
bool DecodeUtf8(std::string_view bytes, QString& text) {
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  text = decoder(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
  return !decoder.hasError();
}

QString DecodeLine(std::string_view line) {
  QString text;
  if (DecodeUtf8(line, text)) return text;
  return QString::fromLatin1(line.data(), static_cast<qsizetype>(line.size()));
}

}  // namespace

QString ToScreenText(std::string_view bytes) {
  if (bytes.size() >= kLineEnd.size() && bytes.substr(bytes.size() - kLineEnd.size()) == kLineEnd) {
    bytes.remove_suffix(kLineEnd.size());
  }
  QString text;
  // Valid as a whole means every line is valid: CR LF never splits a
  // UTF-8 sequence.
  if (!DecodeUtf8(bytes, text)) {
    text.clear();
    for (size_t start = 0;;) {
      const size_t end = bytes.find(kLineEnd, start);
      text += DecodeLine(bytes.substr(start, end - start));
      if (end == std::string_view::npos) break;
      text += QLatin1Char('\n');
      start = end + kLineEnd.size();
    }
    return text;
  }
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  return text;
}

}  // namespace morvane
