/*
 * Serializes the element tree and header into the store's text layout, and encodes finished UTF-8
 * text as UTF-16LE. XmlWriteElement writes a tag with its attributes and recurses into the
 * children, while three NodeQueues place comments, texts and CDATA among the children by each
 * node's position. XmlWriteHeader is called with position 0 before the root and 1 after it.
 */
#include "plugin/xml/xml_writer.h"

#include <algorithm>
#include <vector>

namespace plugin {

namespace {

constexpr const char* kLineEnd = "\r\n";

void indent(std::string& out, int depth) { out.append(static_cast<size_t>(depth), '\t'); }

// The nodes of one kind in the order the writer takes them: by position,
// positions at or past the last child counting as "after all children",
// and in the order they were added among equals.
class NodeQueue {
 public:
  using Getter = CXmlNode* (CXmlElement::*)(size_t) const;
  NodeQueue(const CXmlElement& e, size_t count, Getter get) {
    for (size_t i = 0; i < count; ++i) nodes_.push_back((e.*get)(i));
    const size_t children = e.GetChildCount();
    std::stable_sort(nodes_.begin(), nodes_.end(), [children](const CXmlNode* a, const CXmlNode* b) {
      return std::min(a->GetPosition(), children) < std::min(b->GetPosition(), children);
    });
  }
  // Writes the nodes not yet written whose position is at most limit.
  void writeUpTo(std::string& out, size_t limit, int depth, const char* open, const char* close) {
    // A node at position p is written before child p: with two children, positions 0 and 1 precede
    // children 0 and 1, position 2 or more waits for writeRest. next_ never rewinds, so each node
    // goes out once.
    for (; next_ < nodes_.size() && nodes_[next_]->GetPosition() <= limit; ++next_) {
      indent(out, depth);
      out += open;
      out += nodes_[next_]->RawText();
      out += close;
      out += kLineEnd;
    }
  }
  void writeRest(std::string& out, int depth, const char* open, const char* close) {
    // The largest size_t as limit lets every remaining node through.
    writeUpTo(out, static_cast<size_t>(-1), depth, open, close);
  }

 private:
  std::vector<const CXmlNode*> nodes_;
  size_t next_ = 0;
};

}  // namespace

void XmlWriteElement(std::string& out, const CXmlElement& e, int depth) {
  indent(out, depth);
  out += '<';
  out += e.RawName();
  for (size_t i = 0; i < e.GetAttributeCount(); ++i) {
    const CXmlAttribute* a = e.GetAttribute(i);
    out += ' ';
    out += a->RawName();
    out += "=\"";
    out += a->RawValue();
    out += '"';
  }
  const size_t children = e.GetChildCount();
  // With no children and no nodes of any kind the element closes itself on its own line,
  // attributes kept.
  if (children == 0 && e.GetTextCount() == 0 && e.GetCommentCount() == 0 && e.GetCDataCount() == 0) {
    out += "/>";
    out += kLineEnd;
    return;
  }
  out += '>';
  out += kLineEnd;
  NodeQueue comments(e, e.GetCommentCount(), &CXmlElement::GetComment);
  NodeQueue texts(e, e.GetTextCount(), &CXmlElement::GetText);
  NodeQueue cdata(e, e.GetCDataCount(), &CXmlElement::GetCData);
  // Before each child the nodes due there go out as comments, then texts, then CDATA.
  for (size_t j = 0; j < children; ++j) {
    comments.writeUpTo(out, j, depth + 1, "<!--", "-->");
    texts.writeUpTo(out, j, depth + 1, "", "");
    cdata.writeUpTo(out, j, depth + 1, "<![CDATA[", "]]>");
    XmlWriteElement(out, *e.GetChild(j), depth + 1);
  }
  // After the last child the order is comments, then CDATA, then texts.
  comments.writeRest(out, depth + 1, "<!--", "-->");
  cdata.writeRest(out, depth + 1, "<![CDATA[", "]]>");
  texts.writeRest(out, depth + 1, "", "");
  indent(out, depth);
  out += "</";
  out += e.RawName();
  out += '>';
  out += kLineEnd;
}

void XmlWriteHeader(std::string& out, const CXmlHeader& header, size_t position) {
  // The declaration goes out only with position 0, ahead of the comments; each call writes only
  // comments whose position equals its own.
  if (position == 0) {
    out += kXmlStandardDeclaration;
    out += kLineEnd;
  }
  for (size_t i = 0; i < header.GetCommentCount(); ++i) {
    const CXmlNode* c = header.GetComment(i);
    if (c->GetPosition() != position) continue;
    out += "<!--";
    out += c->RawText();
    out += "-->";
    out += kLineEnd;
  }
}

}  // namespace plugin

namespace plugin {

namespace {

void appendUnit(std::string& out, uint32_t unit) {
  // Low byte first; callers pass units of at most 0xFFFF.
  out += static_cast<char>(unit & 0xFF);
  out += static_cast<char>(unit >> 8);
}

// The code point of the well-formed sequence at text[i] and its length; 0
// for a byte that starts none (overlong forms and surrogates included).
size_t decodeUtf8(std::string_view text, size_t i, uint32_t& cp) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char b = byte(i);
  if (b < 0x80) {
    cp = b;
    return 1;
  }
  // Lead bytes C2–DF open two-byte sequences, E0–EF three, F0–F4 four; 80–C1 and F5–FF open none.
  // The lead keeps 7 − length bits (mask 0x1F, 0x0F, 0x07).
  const size_t length = b >= 0xF0 && b < 0xF5 ? 4 : b >= 0xE0 ? (b < 0xF0 ? 3 : 0) : b >= 0xC2 ? 2 : 0;
  if (length == 0 || i + length > text.size()) return 0;
  cp = b & (0x7F >> length);
  for (size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    cp = cp << 6 | (byte(i + k) & 0x3F);
  }
  const uint32_t smallest[5] = {0, 0, 0x80, 0x800, 0x10000};
  // Catches what the lead byte cannot show: E0 80 80 gives 0, below 0x800; ED A0 80 gives 0xD800,
  // a surrogate; values past U+10FFFF.
  if (cp < smallest[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) return 0;
  return length;
}

}  // namespace

std::string XmlEncodeUtf16le(std::string_view utf8) {
  std::string out = "\xFF\xFE";
  size_t i = 0;
  // A byte-order mark in the text is the file's, already written.
  if (utf8.substr(0, 3) == "\xEF\xBB\xBF") i = 3;
  while (i < utf8.size()) {
    uint32_t cp = 0;
    const size_t length = decodeUtf8(utf8, i, cp);
    // One U+FFFD per byte that starts no sequence, then the next byte is tried, so a sequence cut
    // short gives one replacement per byte.
    if (length == 0) {
      appendUnit(out, 0xFFFD);
      ++i;
      continue;
    }
    if (cp >= 0x10000) {
      // U+1F600: 0xF600 >> 10 = 0x3D gives D83D, 0xF600 & 0x3FF = 0x200 gives DE00.
      appendUnit(out, 0xD800 + ((cp - 0x10000) >> 10));
      appendUnit(out, 0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      appendUnit(out, cp);
    }
    i += length;
  }
  return out;
}

}  // namespace plugin
