// Where an XMP packet from an untrusted file states a few of the picture's
// properties as numbers, found by a namespace-aware reading of its XML:
// the bytes of each value, so that it can be changed while every other
// byte of the packet stays as it was.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace klhost {

// The properties klhost changes when it turns a picture or writes its
// resolution: tiff: is http://ns.adobe.com/tiff/1.0/, exif: is
// http://ns.adobe.com/exif/1.0/, whatever prefix a packet gives them.
enum class XmpProperty : size_t {
  kOrientation,      // tiff:Orientation
  kPixelXDimension,  // exif:PixelXDimension
  kPixelYDimension,  // exif:PixelYDimension
  kImageWidth,       // tiff:ImageWidth
  kImageLength,      // tiff:ImageLength
  kXResolution,      // tiff:XResolution
  kYResolution,      // tiff:YResolution
  kResolutionUnit,   // tiff:ResolutionUnit
  kCount
};

// A value's bytes [begin, end) in the packet, without the blanks around it.
struct XmpSpan {
  size_t begin = 0, end = 0;
};

using XmpNumbers = std::array<std::vector<XmpSpan>, size_t(XmpProperty::kCount)>;

// Every value of each property that is a number as XML reads it (its
// character and entity references replaced, the blanks around it trimmed,
// a leading '+' allowed): a whole number, or for the two resolutions also a
// rational ("300/1") or a decimal ("72.0"); in the packet's order. Only the picture's own properties count: attributes
// and child elements of an rdf:Description directly inside rdf:RDF, in
// their attribute form (tiff:Orientation="6"), simple-element form
// (<tiff:Orientation rdf:datatype="...">6</tiff:Orientation>) and
// qualified-value form (their rdf:value, as an element or an attribute, of
// an rdf:Description inside them or of the property element itself with
// rdf:parseType="Resource"). Text that merely quotes such a property, as a
// dc:description may, is no property. False, with nothing found, for a
// packet that is not well-formed XML with namespaces as far as this
// reading checks (tags, quotes, comments, processing instructions, CDATA,
// declared prefixes, an attribute given twice, the references in these
// properties' values, a NUL byte; a DOCTYPE, which XMP forbids, counts as
// not well-formed), and for one nested deeper than 4096 elements. One pass;
// memory grows with the packet's namespace declarations, at most linearly
// with its size.
bool findXmpNumbers(const std::string& packet, XmpNumbers& found);

// The number a value found of `property` states, as plain text ("6" for
// "&#54;" or "+6", "300/1").
std::string xmpNumberText(const std::string& packet, XmpProperty property, XmpSpan span);

}  // namespace klhost
