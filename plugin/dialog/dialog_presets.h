// The main dialog's presets: the list 1084 with names or engine-rendered
// thumbnails, loading a listed preset into the controls, and the commands
// of the "Preset..." menu and the "Refresh" button. The catalogue is the
// dialog's presetCatalog; the values go through the dialog's controls. The
// thumbnails render on the preview's worker (thumbnail_jobs.h) and show
// as they come: the worker's end of a render, and each band of their
// tiles' input copied, post the dialog's next thumbnail step.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "plugin/core/filter_params.h"
#include "plugin/dialog/dialog_parts.h"
#include "plugin/render/thumbnail_jobs.h"

namespace plugin {

class DialogFace;

constexpr const char* kPresetPredefinedText =
    "The preset name you entered is a predefined preset.  Please use another name.";
constexpr const char* kPresetOverwriteText = "The preset name exists. Do you want to overwrite it?";
constexpr const char* kPresetDeleteNoneText = "Click on a preset to be deleted first";
constexpr const char* kPresetDeleteShippedText = "You cannot delete a pre-defined preset";
constexpr const char* kPresetExportNoneText = "Please select a preset first";
constexpr const char* kImportTitle = "Select a Preset File to Import";
constexpr const char* kImportFilter = "Preset File (*.kpp)|*.kpp||";
constexpr const char* kExportTitle = "Select Folder to Export: ";
constexpr const char* kThumbAllocText = "thumb memory alloc error";

// "Sure to delete the preset: %s ?" in 128 bytes: a longer name is cut.
std::string deleteQuestion(const std::string& name);

class CDialogPresets : public PresetPart {
 public:
  explicit CDialogPresets(DialogFace& dialog) : d_(dialog) {}

  int readPreset(int i, bool refresh) override;
  int loadThumbNails() override;
  void command(int id) override;
  bool thumbnailStep() override;
  bool thumbnailsPending() const override { return thumbnails_.pending(); }
  void dropThumbnails() override;

  // The dialog's current values into preset `name` of the file; why, when
  // given, gets the reason a file could not be written.
  int writePreset(const std::string& path, const std::string& name, const std::string& description,
                  const std::string& author, std::string* why = nullptr);
  int hidePreset(int i, std::string* why = nullptr);
  bool isUserPreset(int i);

  void OnTogglePresetView();
  void OnRefreshThumbnails() { loadThumbNails(); }
  void OnSavePreset();
  void OnDeletePreset();
  void OnImportPreset();
  void OnImportPresetFromInternet();
  void OnExportPreset();
  bool BrowseForFolder(const std::string& title, std::string& folder);

 private:
  // The values the controls show (the block is left as it was). With
  // fromWindows the controls' windows are read first, else their members.
  FilterParams controlValues(bool fromWindows);
  // Values into the controls' members and windows (the block is left as it was).
  void showValues(const FilterParams& values);
  // A listed preset by what stays when the list is loaded again.
  struct PresetKey {
    std::string name, file;  // empty name: none
  };
  PresetKey selectedKey() const;
  int indexOf(const PresetKey& key) const;  // -1 when not listed
  // The dialog's selectedPreset marked and selected in the list (without
  // loading it again) and scrolled into view; a selection that is not
  // listed any more is cleared.
  void showSelection();
  // After a command changed the presets folder; `select` becomes the
  // selection when it is still listed, else there is none.
  void refreshList(const PresetKey& select);
  // thumbnailStep() at the loop's next turn.
  void stepSoon();
  // The list's thumbnails to the preview's worker; the thumbnail steps
  // show them as they come.
  void startThumbnails(const ThumbnailArea& area, const std::vector<std::vector<uint8_t>>& keys);
  // At 100 % and above: each preset's final tiles under the area's
  // samples; none when the tiles cannot serve (the thumbnails then render
  // the area).
  std::vector<ThumbnailTiles> finalTilePlans(const ThumbnailSamples& samples,
                                             const std::vector<std::vector<uint8_t>>& keys,
                                             const std::vector<float>& edgeAreas);
  // The list's thumbnails from the final's tiles: the thumbnail steps
  // copy their input, a band each, and then show them as they come.
  void startThumbnailTiles(std::vector<ThumbnailTiles> plans, const ThumbnailArea& area,
                           const std::vector<std::vector<uint8_t>>& keys);
  // The presets folder, created when missing; false (with a message) when it cannot be.
  bool presetsFolderReady();
  void say(const std::string& text);
  bool ask(const std::string& text);
  // A failed copy in or out, in words.
  void sayTransferFailed(int result, const std::string& what);

  DialogFace& d_;
  std::function<void()> poster_;  // stepSoon's, taken at its first use
  ThumbnailJobs thumbnails_;      // the list's thumbnails still to come
};

}  // namespace plugin
