// INI-like access to an XML file of the store, as the preset files use it:
// a section is a '\'-separated path of element names below the root (empty
// or null: the root itself), a key an attribute of the element it leads
// to, a value the attribute's text. Names and keys are compared byte for
// byte with the unescaped names; values go in escaped and come out
// unescaped.
//
// Each call that is handed no document loads the file, does its one read or
// write, saves the file when it wrote, and lets the document go, so every
// call sees the file as it is on disk. With a document the call works on it
// and saves nothing. No error reaches the caller: a file that cannot be
// read gives the defaults, and a write that cannot be saved (a file without
// declaration or element, one whose parse stopped, a read-only file) is
// lost while the file stays as it was.
#pragma once

#include <cstddef>

#include "plugin/xml/xml_document.h"

namespace plugin {

// The value when the key is there and not empty, else the default (null:
// empty). The text is copied with its terminator into out only when it is
// shorter than outSize; its length is returned either way.
int GetXmlProfileString(const char* section, const char* key, const char* defaultText, char* out, size_t outSize,
                        const char* file, CXmlDocument* document = nullptr);

// A value creates or replaces the attribute; a null value removes it; a null
// key removes the last element of the section path. Always 1.
int WriteXmlProfileString(const char* section, const char* key, const char* value, const char* file,
                          CXmlDocument* document = nullptr);

// The value read as xmlAtoi reads it; a value of 100 characters or more
// reads as 0; the default when the key is missing or empty.
int GetXmlProfileInt(const char* section, const char* key, int defaultValue, const char* file,
                     CXmlDocument* document = nullptr);

// The value read as atof reads it in the C locale and rounded to float; a
// value of 30 characters or more, or one that is not a number, reads as 0.
// When the key is missing or empty: the default passed through "%f" (six
// decimals), as the value would be had it been written.
float GetXmlProfileFloat(const char* section, const char* key, float defaultValue, const char* file,
                         CXmlDocument* document = nullptr);

// The value written in decimal ("%d"). Always 1.
int WriteXmlProfileInt(const char* section, const char* key, int value, const char* file,
                       CXmlDocument* document = nullptr);

}  // namespace plugin
