// The XMP packet made to say what klhost writes: only the numbers of the
// picture's own tiff:Orientation, pixel sides and resolution change, found
// by namespace whatever their prefix, in each form RDF writes them; every
// other byte stays, and a packet that is not well-formed is left whole.
#include <gtest/gtest.h>

#include "tests/klhost/metadata_fixtures.h"
#include "tools/klhost/metadata/xmp_packet.h"
#include "tools/klhost/metadata/xmp_properties.h"

namespace {

using namespace klhost;
using kltest::sameButNumbers;
using kltest::wellFormedXml;

// The RDF namespace, named in full where a test writes rdf:RDF itself instead of using
// kltest::xmpPacketOf.
const std::string kRdfNs = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
std::string packet(const std::string& attributes, const std::string& body = "") {
  return kltest::xmpPacketOf(attributes, body);
}

// Two descriptions, the first with the property as an attribute and the tiff prefix declared on
// rdf:Description, the second as an element that declares the prefix on itself; the rewrite must
// reach both.
std::string twoDescriptions(const std::string& orientation) {
  return "<rdf:RDF xmlns:rdf=\"" + kRdfNs + "\"><rdf:Description xmlns:tiff=\"http://ns.adobe.com/tiff/1.0/\" "
         "tiff:Orientation=\"" + orientation + "\"/><rdf:Description><tiff:Orientation "
         "xmlns:tiff=\"http://ns.adobe.com/tiff/1.0/\">" + orientation + "</tiff:Orientation></rdf:Description></rdf:RDF>";
}

// One row of the first test; `what` names it in SCOPED_TRACE output.
struct Case {
  const char* what;
  // An empty `want` means the packet must come back unchanged.
  std::string in, want;  // want: the packet once its picture is turned by Orientation 6
  // False where a character reference, a sign or blank references are replaced by plain digits, so
  // the bytes differ by more than digits and sameButNumbers would fail.
  bool onlyNumbers = true;  // the change is to a number's digits alone (no reference replaced)
};

// Each row: the packet turned upright by an EXIF Orientation of 6 (a
// quarter turn), its orientation 1 and its sides swapped. The packets the
// rewrite changes stay well-formed and differ only in numbers; the rest
// come out byte for byte as they went in.
TEST(XmpPacket, OnlyThePicturesOwnNumbersChange) {
  // A dc:description whose text quotes the property as an attribute and, escaped, as an element;
  // text is no property, so it must stay whole while the real attribute next to it changes.
  const std::string description =
      "<dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">tiff:Orientation=\"6\" and "
      "&lt;tiff:Orientation&gt;6&lt;/tiff:Orientation&gt;</rdf:li></rdf:Alt></dc:description>";
  // Declares the q namespace for the qualifier properties; their values (7, 5, 8) must stay, since
  // only rdf:value holds the orientation.
  const std::string qualifier = " xmlns:q=\"http://example.com/q/\"";
  // Nested 4000 deep (below the reader's limit of 4096 with the packet's
  // own four levels) and 5000 deep.
  std::string nested, deeper;
  // nested is 4000 opens then 4000 closes, so half of it (nested.size() / 2) is exactly the 4000
  // opens with none closed; deeper goes past the 4096 limit.
  for (int i = 0; i < 4000; ++i) nested += "<a>";
  for (int i = 0; i < 4000; ++i) nested += "</a>";
  for (int i = 0; i < 5000; ++i) deeper += "<a>";
  for (int i = 0; i < 5000; ++i) deeper += "</a>";
  // Rows with a `want` change; those with "" must not, and among them some are well-formed (the
  // property inside a structure, array or comment) and some are not.
  const Case cases[] = {
      // The forms of the picture's own property.
      {"attribute", packet("tiff:Orientation=\"6\""), packet("tiff:Orientation=\"1\"")},
      {"attribute, single quotes and blanks", packet("tiff:Orientation = ' 6\t'"), packet("tiff:Orientation = ' 1\t'")},
      {"simple element", packet("", "<tiff:Orientation>6</tiff:Orientation>"),
       packet("", "<tiff:Orientation>1</tiff:Orientation>")},
      {"simple element, blanks kept", packet("", "<tiff:Orientation >\n 8 \n</tiff:Orientation >"),
       packet("", "<tiff:Orientation >\n 1 \n</tiff:Orientation >")},
      {"element with rdf:datatype",
       packet("", "<tiff:Orientation rdf:datatype=\"http://www.w3.org/2001/XMLSchema#integer\">6</tiff:Orientation>"),
       packet("", "<tiff:Orientation rdf:datatype=\"http://www.w3.org/2001/XMLSchema#integer\">1</tiff:Orientation>")},
      {"qualified value", packet("", "<tiff:Orientation><rdf:Description" + qualifier + "><rdf:value>6</rdf:value>"
                                     "<q:by>7</q:by></rdf:Description></tiff:Orientation>"),
       packet("", "<tiff:Orientation><rdf:Description" + qualifier + "><rdf:value>1</rdf:value>"
                  "<q:by>7</q:by></rdf:Description></tiff:Orientation>")},
      {"qualified value, parseType Resource",
       packet("", "<tiff:Orientation rdf:parseType=\"Resource\"" + qualifier + "><rdf:value> 6 </rdf:value><q:by>5</q:by>"
                  "</tiff:Orientation>"),
       packet("", "<tiff:Orientation rdf:parseType=\"Resource\"" + qualifier + "><rdf:value> 1 </rdf:value><q:by>5</q:by>"
                  "</tiff:Orientation>")},
      {"qualified value as attributes",
       packet("", "<tiff:Orientation><rdf:Description rdf:value=\"6\" q:by=\"8\"" + qualifier + "/></tiff:Orientation>"),
       packet("", "<tiff:Orientation><rdf:Description rdf:value=\"1\" q:by=\"8\"" + qualifier + "/></tiff:Orientation>")},
      {"another prefix", packet("xmlns:t=\"http://ns.adobe.com/tiff/1.0/\" t:Orientation=\"6\""),
       packet("xmlns:t=\"http://ns.adobe.com/tiff/1.0/\" t:Orientation=\"1\"")},
      {"the default namespace", packet("", "<Orientation xmlns=\"http://ns.adobe.com/tiff/1.0/\">6</Orientation>"),
       packet("", "<Orientation xmlns=\"http://ns.adobe.com/tiff/1.0/\">1</Orientation>")},
      {"two descriptions", twoDescriptions("6"), twoDescriptions("1")},
      {"sides swapped",
       packet("exif:PixelXDimension=\"4000\" tiff:ImageWidth=\"4000\"",
              "<exif:PixelYDimension>3000</exif:PixelYDimension><tiff:ImageLength>3000</tiff:ImageLength>"),
       packet("exif:PixelXDimension=\"3000\" tiff:ImageWidth=\"3000\"",
              "<exif:PixelYDimension>4000</exif:PixelYDimension><tiff:ImageLength>4000</tiff:ImageLength>")},
      {"one side only", packet("exif:PixelXDimension=\"4000\""), packet("exif:PixelXDimension=\"4000\"")},
      // Values as XML reads them, each replaced whole.
      {"a character reference", packet("tiff:Orientation=\"&#54;\""), packet("tiff:Orientation=\"1\""), false},
      {"a hexadecimal reference in an element", packet("", "<tiff:Orientation>&#x36;</tiff:Orientation>"),
       packet("", "<tiff:Orientation>1</tiff:Orientation>"), false},
      {"a sign", packet("tiff:Orientation=\"+6\""), packet("tiff:Orientation=\"1\""), false},
      {"blanks as references", packet("tiff:Orientation=\"&#32;6&#x9;\"", "<tiff:ImageWidth>&#10;4&#13;</tiff:ImageWidth>"),
       packet("tiff:Orientation=\"1\"", "<tiff:ImageWidth>&#10;4&#13;</tiff:ImageWidth>"), false},
      {"sides as references, swapped as written",
       packet("exif:PixelXDimension=\"&#52;000\"", "<exif:PixelYDimension> 3000 </exif:PixelYDimension>"),
       packet("exif:PixelXDimension=\"3000\"", "<exif:PixelYDimension> &#52;000 </exif:PixelYDimension>"), false},
      {"the same local name in another namespace", packet("tiff:Orientation=\"6\" xmp:Orientation=\"6\""),
       packet("tiff:Orientation=\"1\" xmp:Orientation=\"6\"")},
      {"a comment opened by <!-->", packet("", "<!--> <tiff:Orientation>8</tiff:Orientation> -->"), ""},
      {"a comment opened by <!--->", packet("tiff:Orientation=\"6\"", "<!---> <exif:PixelXDimension>7</exif:PixelXDimension>"
                                        " <exif:PixelYDimension>9</exif:PixelYDimension> -->"),
       packet("tiff:Orientation=\"1\"", "<!---> <exif:PixelXDimension>7</exif:PixelXDimension>"
                                        " <exif:PixelYDimension>9</exif:PixelYDimension> -->")},
      // What only looks like it.
      {"a description quoting it", packet("tiff:Orientation=\"6\"", description),
       packet("tiff:Orientation=\"1\"", description)},
      {"an attribute value quoting it", packet("xmp:Label='tiff:Orientation=\"6\"'"), ""},
      {"the tiff prefix of another namespace", packet("xmlns:tiff=\"http://example.com/tiff/\" tiff:Orientation=\"6\""), ""},
      {"an unprefixed attribute", packet("Orientation=\"6\""), ""},
      {"inside a structure",
       packet("", "<xmp:From rdf:parseType=\"Resource\"><tiff:Orientation>6</tiff:Orientation></xmp:From>"), ""},
      {"inside an array", packet("", "<xmp:L><rdf:Seq><rdf:li tiff:Orientation=\"6\">6</rdf:li></rdf:Seq></xmp:L>"), ""},
      {"outside rdf:RDF", "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\" xmlns:tiff=\"http://ns.adobe.com/tiff/1.0/\" "
                          "tiff:Orientation=\"6\"><tiff:Orientation>6</tiff:Orientation></x:xmpmeta>", ""},
      {"a typed node", "<rdf:RDF xmlns:rdf=\"" + kRdfNs + "\" xmlns:tiff=\"http://ns.adobe.com/tiff/1.0/\">"
                       "<tiff:Image tiff:Orientation=\"6\"/></rdf:RDF>", ""},
      // Values that are no number.
      {"a word", packet("tiff:Orientation=\"six\""), ""},
      {"a decimal", packet("tiff:Orientation=\"6.0\""), ""},
      {"a reference to a letter", packet("tiff:Orientation=\"6&#x41;\""), ""},
      {"an entity reference", packet("tiff:Orientation=\"&lt;6\""), ""},
      {"a digit beyond ASCII", packet("tiff:Orientation=\"&#x666;\""), ""},
      {"two signs", packet("tiff:Orientation=\"++6\""), ""},
      {"empty", packet("tiff:Orientation=\"\"", "<tiff:Orientation></tiff:Orientation>"), ""},
      {"a minus sign", packet("tiff:Orientation=\"-6\""), ""},
      {"CDATA", packet("", "<tiff:Orientation><![CDATA[6]]></tiff:Orientation>"), ""},
      {"text around a comment", packet("", "<tiff:Orientation>6<!-- 6 --></tiff:Orientation>"), ""},
      {"an element inside", packet("", "<tiff:Orientation>6<b/></tiff:Orientation>"), ""},
      {"a resource", packet("", "<tiff:Orientation rdf:resource=\"6\"/>"), ""},
      // Malformed and hostile packets stay whole.
      {"cut short", packet("tiff:Orientation=\"6\"").substr(0, 300), ""},
      {"an end tag of another name", packet("", "<tiff:Orientation>6</tiff:Orientatio>"), ""},
      {"an end tag too many", packet("tiff:Orientation=\"6\"") + "</x:xmpmeta>", ""},
      {"two roots", packet("tiff:Orientation=\"6\"") + "<a/>", ""},
      {"text outside the root", packet("tiff:Orientation=\"6\"") + "text", ""},
      {"an undeclared prefix", packet("tiff:Orientation=\"6\" u:x=\"1\""), ""},
      {"a prefix undeclared", packet("tiff:Orientation=\"6\" xmlns:q=\"\""), ""},
      {"'<' in an attribute value", packet("tiff:Orientation=\"6\" xmp:x=\"<\""), ""},
      {"an unclosed comment", packet("tiff:Orientation=\"6\"", "<!-- "), ""},
      {"an unclosed processing instruction", packet("tiff:Orientation=\"6\"") + "<?pi", ""},
      {"a DOCTYPE with an entity", "<!DOCTYPE x [<!ENTITY e \"6\">]>" + packet("tiff:Orientation=\"&e;\""), ""},
      {"attributes without blanks", packet("tiff:Orientation=\"6\"xmp:x=\"1\""), ""},
      {"a name with two colons", packet("tiff:Orientation=\"6\"", "<a:b:c/>"), ""},
      {"deep nesting", packet("tiff:Orientation=\"6\"", nested), packet("tiff:Orientation=\"1\"", nested)},
      {"deep nesting never closed", packet("tiff:Orientation=\"6\"", nested.substr(0, nested.size() / 2)), ""},
      {"nesting beyond the limit", packet("tiff:Orientation=\"6\"", deeper), ""},
      {"an undefined entity", packet("exif:PixelXDimension=\"40\" tiff:Orientation=\"&six;\""), ""},
      {"a reference without its ';'", packet("exif:PixelXDimension=\"40\" tiff:Orientation=\"&#54\""), ""},
      {"a reference to a character XML forbids", packet("exif:PixelXDimension=\"40\" tiff:Orientation=\"&#0;6\""), ""},
      {"a reference beyond Unicode", packet("tiff:Orientation=\"6\"", "<exif:PixelXDimension>&#x110000;</exif:PixelXDimension>"), ""},
      {"an attribute twice", packet("tiff:Orientation=\"6\" tiff:Orientation=\"6\""), ""},
      {"an attribute twice under two prefixes", packet("xmlns:t=\"http://ns.adobe.com/tiff/1.0/\" tiff:Orientation=\"6\" t:Orientation=\"6\""), ""},
      {"a prefix declared twice", packet("tiff:Orientation=\"6\" xmlns:q=\"http://a/\" xmlns:q=\"http://b/\""), ""},
      {"a NUL after the packet", packet("tiff:Orientation=\"6\"") + std::string(1, '\0'), ""},
      {"a NUL in a description", packet("tiff:Orientation=\"6\"", "<dc:title>a" + std::string(1, '\0') + "</dc:title>"), ""},
      {"UTF-16", kltest::utf16le(packet("tiff:Orientation=\"6\"")), ""},
      {"no element", "<?xpacket end=\"w\"?>", ""},
      {"empty packet", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // An empty `want` is replaced by the input itself, so rows for unchanged packets need not
    // spell it out twice.
    const std::string want = c.want.empty() ? c.in : c.want;
    // Orientation 6 is a quarter turn: tiff:Orientation becomes 1 and the two pixel sides swap.
    const std::string got = xmpMadeUpright(c.in, 6);
    EXPECT_EQ(got, want);
    // Only when the rewrite changed something: the input must have been well-formed and the output
    // must still be, so a malformed packet is never rewritten.
    if (got != c.in) {
      EXPECT_TRUE(wellFormedXml(c.in));
      EXPECT_TRUE(wellFormedXml(got));
      // Rows with a replaced reference or sign are spared this check, since more than digits
      // changed.
      if (c.onlyNumbers) {
        EXPECT_TRUE(sameButNumbers(c.in, got));
      }
    }
    // Orientation 3 only sets tiff:Orientation to 1 and never swaps sides, so a packet already
    // made upright must come back byte for byte.
    EXPECT_EQ(xmpMadeUpright(got, 3), got) << "made upright again";
  }
}

// Only a picture the EXIF turned has its XMP turned: its orientation 1 for
// 2 to 8, its sides swapped for 5 to 8; an orientation of 1 (or none, or
// one klhost does not apply) leaves the packet as it is.
TEST(XmpPacket, TurnedOnlyWithThePicture) {
  // A 40 x 24 picture at orientation 8, with one side as an attribute and one as an element.
  const std::string in =
      packet("tiff:Orientation=\"8\" exif:PixelXDimension=\"40\"", "<exif:PixelYDimension>24</exif:PixelYDimension>");
  const std::string upright = packet("tiff:Orientation=\"1\" exif:PixelXDimension=\"40\"",
                                     "<exif:PixelYDimension>24</exif:PixelYDimension>");
  const std::string quarter = packet("tiff:Orientation=\"1\" exif:PixelXDimension=\"24\"",
                                     "<exif:PixelYDimension>40</exif:PixelYDimension>");
  // Orientations 0 and 9 lie outside 1 to 8 and leave the packet as it was, like 1; 2 to 4 only
  // set the orientation to 1; 5 to 8 also swap the sides to 24 x 40.
  const std::pair<int, std::string> cases[] = {{0, in}, {1, in}, {2, upright}, {3, upright}, {4, upright},
                                               {5, quarter}, {6, quarter}, {7, quarter}, {8, quarter}, {9, in}};
  for (const auto& [orientation, want] : cases) EXPECT_EQ(xmpMadeUpright(in, orientation), want) << orientation;
}

// The resolution becomes the density written, in the packet's own unit
// where it states one; a packet without tiff:ResolutionUnit is in inches,
// so a density per centimetre is written in inches and one without a unit
// not at all. Values that are no number stay, and nothing is added.
TEST(XmpPacket, ResolutionBecomesTheDensityWritten) {
  // Each TiffResolution is a TIFF unit (1 none, 2 inch, 3 centimetre) and X and Y as
  // numerator/denominator: 300 dpi, 118.11 by 59.06 per cm, and an aspect of 1 to 2.
  const TiffResolution dpi300{2, {300, 1}, {300, 1}}, cm{3, {11811, 100}, {5906, 100}}, aspect{1, {1, 1}, {2, 1}};
  // withUnit states inches as ResolutionUnit 2, with X as an attribute and Y as an element.
  const std::string withUnit =
      packet("tiff:XResolution=\"72/1\" tiff:ResolutionUnit=\"2\"", "<tiff:YResolution>72</tiff:YResolution>");
  // noUnit has no ResolutionUnit, so it is read as inches; per-centimetre densities are scaled by
  // 2.54: 11811/100 times 254/100 is 2999994/10000, reduced to 1499997/5000, and 5906/100 gives
  // 1500124/10000, reduced to 375031/2500.
  const std::string noUnit = packet("", "<tiff:XResolution>72/1</tiff:XResolution><tiff:YResolution>72.0</tiff:YResolution>");
  struct Row {
    const char* what;
    std::string in;
    TiffResolution r;
    std::string want;
  } rows[] = {
      {"300 dpi", withUnit, dpi300,
       packet("tiff:XResolution=\"300/1\" tiff:ResolutionUnit=\"2\"", "<tiff:YResolution>300/1</tiff:YResolution>")},
      {"per centimetre", withUnit, cm,
       packet("tiff:XResolution=\"11811/100\" tiff:ResolutionUnit=\"3\"", "<tiff:YResolution>5906/100</tiff:YResolution>")},
      {"no unit: in inches", noUnit, cm,
       packet("", "<tiff:XResolution>1499997/5000</tiff:XResolution><tiff:YResolution>375031/2500</tiff:YResolution>")},
      {"no unit, an aspect only", noUnit, aspect, noUnit},
      {"an aspect", withUnit, aspect,
       packet("tiff:XResolution=\"1/1\" tiff:ResolutionUnit=\"1\"", "<tiff:YResolution>2/1</tiff:YResolution>")},
      {"words", packet("tiff:XResolution=\"high\" tiff:YResolution=\"72/\""), dpi300,
       packet("tiff:XResolution=\"high\" tiff:YResolution=\"72/\"")},
      {"none", packet("tiff:Orientation=\"1\""), dpi300, packet("tiff:Orientation=\"1\"")},
      {"not well-formed", withUnit + "<", dpi300, withUnit + "<"},
  };
  // "no unit, an aspect only" stays as it was: a unit-less aspect cannot be written in inches, and
  // no ResolutionUnit is added to carry it. "an aspect" changes the unit the packet states to 1.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string got = xmpWithResolution(r.in, r.r);
    EXPECT_EQ(got, r.want);
    if (got != r.in) {
      // Any change must keep the packet well-formed and touch only numbers.
      EXPECT_TRUE(wellFormedXml(got) && sameButNumbers(r.in, got));
    }
  }
}

// The resolution a packet states, read as XML reads its values; in inches
// without a tiff:ResolutionUnit; none without both sides.
TEST(XmpPacket, ResolutionAsThePacketStatesIt) {
  // `states` is whether xmpResolution reports a resolution; `want` is compared only then.
  struct Row {
    const char* what;
    std::string in;
    bool states;
    TiffResolution want;
  } rows[] = {
      {"rationals and a unit", packet("tiff:XResolution=\"300/1\" tiff:YResolution=\"150/1\" tiff:ResolutionUnit=\"2\""),
       true, {2, {300, 1}, {150, 1}}},
      {"decimals without a unit: inches", packet("", "<tiff:XResolution>72.0</tiff:XResolution><tiff:YResolution>"
                                                   "72.50</tiff:YResolution>"),
       true, {2, {72, 1}, {145, 2}}},
      {"references and a sign", packet("tiff:XResolution=\"&#49;18\" tiff:YResolution=\"+118/1\" tiff:ResolutionUnit=\"&#x33;\""),
       true, {3, {118, 1}, {118, 1}}},
      {"one side only", packet("tiff:XResolution=\"300/1\""), false, {}},
      {"a unit TIFF has not", packet("tiff:XResolution=\"300\" tiff:YResolution=\"300\" tiff:ResolutionUnit=\"4\""), false, {}},
      {"a zero denominator", packet("tiff:XResolution=\"300/0\" tiff:YResolution=\"300\""), false, {}},
      {"more digits than 64 bits hold", packet("tiff:XResolution=\"300000000000000000000\" tiff:YResolution=\"300\""), false, {}},
      {"not well-formed", packet("tiff:XResolution=\"300\" tiff:YResolution=\"300\"") + "<", false, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // Left as constructed; its fields are read only for rows that state a resolution.
    TiffResolution got;
    // ASSERT: a wrong answer ends the whole test, so the later rows do not run.
    ASSERT_EQ(xmpResolution(r.in, got), r.states);
    if (!r.states) continue;
    EXPECT_EQ(got.unit, r.want.unit);
    EXPECT_EQ(got.x.num, r.want.x.num);
    EXPECT_EQ(got.x.den, r.want.x.den);
    EXPECT_EQ(got.y.num, r.want.y.num);
    EXPECT_EQ(got.y.den, r.want.y.den);
  }
}

// Where the numbers are, by namespace: one packet with each property in
// each of the forms, its spans read back as text.
TEST(XmpPacket, NumbersAreFoundInEachForm) {
  // One packet with the properties in several forms: an attribute, a second prefix (t2) bound to
  // the tiff namespace, an element with blanks around its text, a qualified value in
  // rdf:Description, one with parseType Resource, and an element with rdf:datatype.
  const std::string p = packet("tiff:ImageWidth=\"640\" xmlns:t2=\"http://ns.adobe.com/tiff/1.0/\" t2:ResolutionUnit=\"3\"",
                               "<tiff:ImageLength> 480 </tiff:ImageLength><tiff:XResolution><rdf:Description>"
                               "<rdf:value>118.11</rdf:value></rdf:Description></tiff:XResolution>"
                               "<tiff:YResolution rdf:parseType=\"Resource\"><rdf:value>11811/100</rdf:value>"
                               "</tiff:YResolution><exif:PixelXDimension rdf:datatype=\"i\">640</exif:PixelXDimension>");
  // XmpNumbers holds one list of spans per XmpProperty, indexed by the enum cast to size_t.
  XmpNumbers n;
  // Spans are found whatever the text is: 118.11 is a decimal and is found all the same.
  ASSERT_TRUE(findXmpNumbers(p, n));
  auto texts = [&](XmpProperty q) {
    std::vector<std::string> out;
    // A span is half-open, [begin, end), in bytes of p, so end - begin is its length.
    for (const XmpSpan& s : n[size_t(q)]) out.push_back(p.substr(s.begin, s.end - s.begin));
    return out;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(texts(XmpProperty::kImageWidth), V{"640"});
  // The span leaves out the blanks around the element's text: " 480 " gives "480".
  EXPECT_EQ(texts(XmpProperty::kImageLength), V{"480"});
  EXPECT_EQ(texts(XmpProperty::kResolutionUnit), V{"3"});
  EXPECT_EQ(texts(XmpProperty::kXResolution), V{"118.11"});
  EXPECT_EQ(texts(XmpProperty::kYResolution), V{"11811/100"});
  EXPECT_EQ(texts(XmpProperty::kPixelXDimension), V{"640"});
  // Properties the packet lacks give empty lists.
  EXPECT_EQ(texts(XmpProperty::kPixelYDimension), V{});
  EXPECT_EQ(texts(XmpProperty::kOrientation), V{});
  // A packet that is not well-formed makes findXmpNumbers fail and clears the numbers left from
  // the earlier call.
  EXPECT_FALSE(findXmpNumbers(p + "<", n));
  EXPECT_TRUE(n[size_t(XmpProperty::kImageWidth)].empty());
}

}  // namespace
