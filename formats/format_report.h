// What a read says of an image in its format's own terms, as data any front
// end can show: lines of text, a table of tracks, and the same facts as a
// JSON-shaped tree. Each format's file fills it; nothing outside needs to
// know the format's records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace varnok {

// One value of the tree, with its key when it is a member of an object.
struct Fact {
  enum class Kind : uint8_t {
    Null,
    Bool,
    Number,
    String,    // Text in ASCII or UTF-8
    DiskText,  // Text as bytes in the disk's own character set (CP866)
    Object,
    Array,
  };
  std::string Key;
  Kind Type = Kind::Null;
  bool Flag = false;
  uint64_t Number = 0;
  std::string Text;
  std::vector<Fact> Items;  // of an Object or Array

  // Builders of an Object's or Array's items, each returning the new item.
  Fact& Add(std::string key, Kind type);
  Fact& AddNull(std::string key) { return Add(std::move(key), Kind::Null); }
  Fact& AddBool(std::string key, bool value);
  Fact& AddNumber(std::string key, uint64_t value);
  Fact& AddString(std::string key, std::string value);
  Fact& AddDiskText(std::string key, std::string bytes);
  Fact& AddObject(std::string key = std::string()) { return Add(std::move(key), Kind::Object); }
  Fact& AddArray(std::string key) { return Add(std::move(key), Kind::Array); }

  // The member of an Object with the key, or null.
  const Fact* Find(const std::string& key) const;
};

// An empty Object, the root of a report's tree.
inline Fact ObjectFact() {
  Fact f;
  f.Type = Fact::Kind::Object;
  return f;
}

// A line of text: a label and what follows it. With DiskText the text is
// the disk's bytes, shown quoted in the front end's characters.
struct ReportLine {
  std::string Label;
  std::string Text;
  bool DiskText = false;
};

struct FormatReport {
  std::string Name;               // "td0": the tree's key and the track table's heading
  std::vector<ReportLine> Lines;  // in the order shown
  std::vector<ReportLine> Tracks; // the track table: a place or run of places, and its text
  Fact Json = ObjectFact();
  // The image's own write protection where the format records it apart
  // from the disk's.
  std::optional<bool> WriteProtected;
  // The sectors' SourceFlags are the format's flags byte, worth showing.
  bool SourceFlags = false;
};

// "12:1": a track's place.
std::string PlaceText(unsigned cylinder, unsigned head);

// Places in a sentence: the first eight, then ", ...".
std::string PlacesText(const std::vector<std::string>& places);

// Track rows from each track's place and text, runs of tracks alike on one
// row: "0:0-79:1".
struct TrackLine {
  unsigned Cylinder = 0;
  unsigned Head = 0;
  std::string Text;
};
std::vector<ReportLine> TrackRuns(const std::vector<TrackLine>& tracks);

}  // namespace varnok
