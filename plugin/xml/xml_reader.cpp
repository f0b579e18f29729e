/*
 * Turns a file's bytes into text and the text into an element tree. XmlDecodeText comes first;
 * XmlParseContent then walks one level of text one construct at a time. It uses XmlFindElementEnd
 * to learn where each element with content ends, then recurses into that content one depth lower.
 * All levels of one parse share an XmlParseState: once a limit or a missing end tag sets stopped,
 * each level leaves its loop, keeps what it has built, and the error says why.
 */
#include "plugin/xml/xml_reader.h"

#include <cstdint>

#include "plugin/xml/xml_limits.h"

namespace plugin {

namespace {

constexpr size_t npos = std::string_view::npos;

// True only when prefix fits wholly at at; substr clamps at the end of text, so near the end the
// comparison fails instead of reading past it.
bool startsWith(std::string_view text, size_t at, std::string_view prefix) {
  return text.substr(at, prefix.size()) == prefix;
}

// One to four UTF-8 bytes: U+00E9 gives 0xC0|3 = C3 and 0x80|0x29 = A9.
void appendCodePoint(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Reached only after FF FE was seen, so unit 0 is that mark and a UTF-8 mark is written in its
// place; a zero unit ends the text.
std::string utf16leToUtf8(std::string_view bytes) {
  std::string out = "\xEF\xBB\xBF";
  const size_t units = bytes.size() / 2;  // an odd last byte is no code unit
  auto unit = [&](size_t i) {
    return static_cast<uint32_t>(static_cast<unsigned char>(bytes[2 * i])) |
           static_cast<uint32_t>(static_cast<unsigned char>(bytes[2 * i + 1])) << 8;
  };
  for (size_t i = 1; i < units; ++i) {  // unit 0 is the byte-order mark
    const uint32_t u = unit(i);
    if (u == 0) break;
    // A high surrogate followed by a low one is one code point: D83D DE00 gives 0x10000 + (0x3D <<
    // 10) + 0x200 = 0x1F600, and both units are consumed.
    if (u >= 0xD800 && u < 0xDC00 && i + 1 < units && unit(i + 1) >= 0xDC00 && unit(i + 1) < 0xE000) {
      appendCodePoint(out, 0x10000 + ((u - 0xD800) << 10) + (unit(i + 1) - 0xDC00));
      ++i;
    } else if (u >= 0xD800 && u < 0xE000) {
      appendCodePoint(out, 0xFFFD);
    } else {
      appendCodePoint(out, u);
    }
  }
  return out;
}

bool isTrimmed(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A run of layout between tags trims to empty and is not stored.
std::string_view trim(std::string_view s) {
  while (!s.empty() && isTrimmed(s.front())) s.remove_prefix(1);
  while (!s.empty() && isTrimmed(s.back())) s.remove_suffix(1);
  return s;
}

// With base set, text is a view into the whole text and the offset counts from the whole text's
// start.
size_t offsetOf(const XmlParseState& st, std::string_view text, size_t i) {
  return st.base ? static_cast<size_t>(text.data() - st.base) + i : i;
}

void stop(XmlParseState& st, std::string error) {
  st.stopped = true;
  st.error = std::move(error);
}

// Counts one more node; false (and the parse stops) past the limit.
bool countNodes(XmlParseState& st, size_t count) {
  // Elements are counted with their attributes (1 + attributes), so the limit caps every stored
  // node, not just elements.
  st.nodes += count;
  if (st.nodes <= kXmlMaxNodes) return true;
  stop(st, "more than " + std::to_string(kXmlMaxNodes) + " elements, attributes, comments and texts");
  return false;
}

// Top-level text and layout-only runs are dropped uncounted; a kept run takes the current child
// count as position, so it is written before the next child appended.
void XmlAddText(XmlParseState& st, CXmlElement* parent, std::string_view run) {
  run = trim(run);
  if (!parent || run.empty() || !countNodes(st, 1)) return;
  parent->AddText(std::make_unique<CXmlNode>(run), parent->GetChildCount());
}

bool deeperThanLimit(XmlParseState& st, std::string_view text, size_t lt, int depth) {
  // Elements found in content at depth d sit at d + 1; this bound also bounds the recursion of
  // XmlParseContent.
  if (depth + 1 <= kXmlMaxDepth) return false;
  stop(st, "elements nested deeper than " + std::to_string(kXmlMaxDepth) + " levels at byte " +
               std::to_string(offsetOf(st, text, lt)));
  return true;
}

}  // namespace

std::string XmlDecodeText(std::string_view bytes) {
  // Only the FF FE mark selects UTF-16LE; any other bytes, a UTF-8 mark included, are kept as they
  // are.
  std::string text = bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE' ? utf16leToUtf8(bytes)
                                                                                   : std::string(bytes);
  const size_t nul = text.find('\0');
  if (nul != std::string::npos) text.resize(nul);
  return text;
}

// The start tag raises depth to 1, later start tags with content raise it, each end tag lowers it,
// and the one that returns it to 0 closes the element: "<a><b/></a>" goes 1, 1, 0. An unquoted '/'
// makes a tag count as empty, only double quotes protect '/' and '>', and CDATA is skipped whole.
std::optional<XmlElementEnd> XmlFindElementEnd(std::string_view text, size_t start) {
  long depth = 0;
  size_t pos = start;
  for (;;) {
    const size_t lt = text.find('<', pos);
    if (lt == npos) return std::nullopt;
    if (startsWith(text, lt, "</")) {
      const size_t gt = text.find('>', lt);
      if (gt == npos) return std::nullopt;
      if (--depth == 0) return XmlElementEnd{lt, gt + 1};
      pos = gt + 1;
      continue;
    }
    if (startsWith(text, lt, "<![CDATA[")) {
      const size_t end = text.find("]]>", lt);
      if (end == npos) return std::nullopt;
      pos = end + 3;
      continue;
    }
    const bool markup = startsWith(text, lt, "<!--") || startsWith(text, lt, "<?");
    bool quoted = false, selfClosing = false;
    size_t i = lt + 1;
    for (; i < text.size(); ++i) {
      const char c = text[i];
      if (c == '>') break;
      if (c == '"') {
        quoted = !quoted;
      } else if (c == '/' && !quoted && !markup) {
        selfClosing = true;
        break;
      }
    }
    // A tag with no '>' before the end of text means the element cannot end inside text.
    if (i >= text.size()) return std::nullopt;
    if (!selfClosing && !markup) ++depth;
    pos = i + 1;
  }
}

std::unique_ptr<CXmlElement> XmlParseContent(XmlParseState& st, CXmlHeader& header, CXmlElement* parent,
                                             std::string_view text, int depth) {
  std::unique_ptr<CXmlElement> result;   // the top level's element
  std::unique_ptr<CXmlElement> pending;  // inside an element: a child built, appended at its end tag
  bool seenElement = false;
  size_t cur = 0;
  while (!st.stopped) {
    const size_t lt = text.find('<', cur);
    XmlAddText(st, parent, lt == npos ? text.substr(cur) : text.substr(cur, lt - cur));
    if (lt == npos || st.stopped) break;
    size_t gt;  // the construct's closing '>'
    // CDATA is matched here by its end "]]>" so a '>' inside it does not end it; gt becomes the
    // '>' of "]]>".
    if (startsWith(text, lt, "<![CDATA")) {
      const size_t end = text.find("]]>", lt);
      if (end == npos) break;
      gt = end + 2;
    } else {
      gt = text.find('>', lt);
      if (gt == npos) break;
    }
    cur = gt + 1;

    if (startsWith(text, lt, "<!--") || startsWith(text, lt, "<?")) {
      // The text lies between the first four characters and the last two
      // before '>'; a processing instruction becomes a comment too.
      const std::string_view body = gt >= lt + 6 ? text.substr(lt + 4, gt - 2 - (lt + 4)) : std::string_view();
      if (!countNodes(st, 1)) break;
      // At the top level a comment goes to the header: before the root (0) until an element has
      // been seen, after it (1) from then on.
      if (parent)
        parent->AddComment(std::make_unique<CXmlNode>(body), parent->GetChildCount());
      else
        header.AddComment(std::make_unique<CXmlNode>(body), seenElement ? 1 : 0);
      continue;
    }
    if (startsWith(text, lt, "<![CDATA[")) {
      // CDATA outside any element is dropped uncounted; "<![CDATA[ab]]>" gives begin 9, end 11,
      // text "ab".
      if (parent && countNodes(st, 1)) {
        const size_t begin = lt + 9, end = gt - 2;
        parent->AddCData(std::make_unique<CXmlNode>(end > begin ? text.substr(begin, end - begin) : ""),
                         parent->GetChildCount());
      }
      continue;
    }
    if (startsWith(text, lt, "</")) {
      // End-tag names are not compared with anything.
      if (pending) parent->AddChild(std::move(pending));
      continue;
    }

    seenElement = true;
    // An empty element's tag is parsed without its '/'; at the top level it becomes the root only
    // while no root has been set.
    if (text[gt - 1] == '/') {  // an empty element
      if (deeperThanLimit(st, text, lt, depth)) break;
      auto e = CXmlElement::ParseTag(text.substr(lt, gt - 1 - lt), true);
      if (!countNodes(st, 1 + e->GetAttributeCount())) break;
      if (parent)
        parent->AddChild(std::move(e));
      else if (!result)
        result = std::move(e);
      continue;
    }

    // With no matching end tag the tag is still parsed so the error can name the element.
    const std::optional<XmlElementEnd> end = XmlFindElementEnd(text, lt);
    if (!end) {
      auto e = CXmlElement::ParseTag(text.substr(lt, gt - lt), true);
      stop(st, "element <" + e->GetName(true) + "> at byte " + std::to_string(offsetOf(st, text, lt)) +
                   " has no end tag");
      break;
    }
    if (deeperThanLimit(st, text, lt, depth)) break;
    auto e = CXmlElement::ParseTag(text.substr(lt, gt - lt), true);
    if (!countNodes(st, 1 + e->GetAttributeCount())) break;
    e->SetParent(parent);
    const size_t contentBegin = gt + 1;
    // Clamped so the content slice never has negative length.
    const size_t contentEnd = end->endTagStart > contentBegin ? end->endTagStart : contentBegin;
    // Below the top level the recursion appends all it finds to e, so its return value is not
    // needed.
    XmlParseContent(st, header, e.get(), text.substr(contentBegin, contentEnd - contentBegin), depth + 1);
    if (parent) {
      // Normally the end tag of the previous child came first; when a
      // construct hid it, that child is appended now rather than lost.
      if (pending) parent->AddChild(std::move(pending));
      pending = std::move(e);
    } else {
      result = std::move(e);
    }
    cur = contentEnd;  // the end tag follows and appends the element
  }
  // A stop inside the child leaves it unappended: keep what was parsed.
  if (pending) parent->AddChild(std::move(pending));
  // After a stop this is the partial tree, with the reason in st.error.
  return result;
}

}  // namespace plugin
