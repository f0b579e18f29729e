#include "plugin/dialog/dialog_presets.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <optional>

#include "platform/ui/file_dialog.h"
#include "platform/ui/wait_cursor.h"
#include "platform/win/folders.h"
#include "platform/win/msgbox.h"
#include "plugin/dialog/dialog_face.h"
#include "plugin/dialog/dialog_resources.h"
#include "plugin/dialog/dialog_preset_boxes.h"
#include "plugin/core/plugin_app.h"
#include "plugin/core/plugin_errors.h"
#include "plugin/presets/preset_file.h"
#include "plugin/presets/preset_import.h"
#include "plugin/core/engine_key.h"
#include "plugin/core/trace.h"

namespace plugin {

namespace {

// A step the dialog's own work held back runs again this much later.
constexpr int kThumbnailRetryMs = 10;

std::string joinPath(const std::string& folder, const std::string& name) {
  return folder + (!folder.empty() && folder.back() == '/' ? "" : "/") + name;
}

// Every missing folder of path, as the presets folder is made at the first save.
bool makeFolders(const std::string& path) {
  for (size_t at = 1; at <= path.size(); ++at) {
    if (at != path.size() && path[at] != '/') continue;
    const std::string part = path.substr(0, at);
    if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  return win::folderExists(path);
}

// " (the reason)" after a failure's text; nothing when there is none.
std::string withReason(const std::string& why) { return why.empty() ? std::string() : " (" + why + ")"; }

}  // namespace

std::string deleteQuestion(const std::string& name) {
  const std::string head = "Sure to delete the preset: ", tail = " ?";
  const size_t room = 127 - head.size() - tail.size();
  return head + (name.size() > room ? name.substr(0, room) : name) + tail;
}

// ---- Values between presets and the controls ----------------------------------------

FilterParams CDialogPresets::controlValues(bool fromWindows) {
  FilterParams values{};
  if (!d_.params) return values;
  const FilterParams kept = *d_.params;
  d_.ControlsToParams(fromWindows);
  values = *d_.params;
  *d_.params = kept;
  return values;
}

void CDialogPresets::showValues(const FilterParams& values) {
  if (!d_.params) return;
  const FilterParams kept = *d_.params;
  *d_.params = values;
  d_.ParamsToControls();
  d_.UpdateAllData(false);  // the windows too: taking values reads them
  *d_.params = kept;
}

int CDialogPresets::readPreset(int i, bool refresh) {
  if (!d_.presetCatalog.isListed(i) || !d_.params) return 0;
  FilterParams values = controlValues(refresh);
  if (!plugin::readPreset(d_.presetCatalog, i, values)) return 0;
  showValues(values);
  if (refresh) {
    d_.UpdateAllData(false);
    d_.procForProxy();
    d_.displayProxy(false);
  }
  return 1;
}

int CDialogPresets::writePreset(const std::string& path, const std::string& name, const std::string& description,
                                const std::string& author, std::string* why) {
  return plugin::writePreset(path.c_str(), name.c_str(), description.c_str(), author.c_str(), controlValues(true),
                             why);
}

int CDialogPresets::hidePreset(int i, std::string* why) { return plugin::hidePreset(d_.presetCatalog, i, why); }

bool CDialogPresets::isUserPreset(int i) { return plugin::isUserPreset(d_.presetCatalog, i); }

// ---- The list ---------------------------------------------------------------------------

int CDialogPresets::loadThumbNails() {
  ui::WaitCursor wait;
  CMFCPlugInApp& app = theApp();
  const ui::Rect proxy = d_.itemRect(kIdcPreview);
  // Only inside a filter run, on the host's record the dialog was given.
  if (!d_.filterRecord || app.filterRecord != d_.filterRecord || !d_.presetList.attached() || proxy.width() <= 0 ||
      proxy.height() <= 0) {
    traceWriteString("KM Dlg loadThumbNails - return", "error get proxy");
    return 0;
  }
  traceWriteString("KM:loadThumbNails()", "begin");
  // The controls show each preset in turn and the dialog's own values
  // again: their sliders are painted once, after the command.
  const ui::Dialog::HeldRepaints held(d_);
  dropThumbnails();  // an older list's are not this one's
  const bool render = !d_.listOnly && d_.params;
  if (render) app.thumbParams = *d_.params;

  d_.presetList.deleteAllItems();
  d_.presetList.setPictureMode(!d_.listOnly);

  // The thumbnails show what the preview shows, around its centre.
  const int dec = app.getInDec();
  int top, bottom, left, right;
  app.getInRect(top, bottom, left, right);
  const int w = right - left, h = bottom - top;
  const int halfW = std::min(int(proxy.width() * 0.5), w / 2);
  const int halfH = std::min(int(proxy.height() * 0.5), h / 2);
  const int centerX = int(d_.panX + halfW / d_.zoom), centerY = int(d_.panY + halfH / d_.zoom);
  const int step = std::clamp(int(std::max(w / 448.0, h / 288.0) * dec), 1, std::max(1, d_.thumbDec));

  const int listed = d_.presetCatalog.listedCount();
  // The area's pixels are copied here, as the host delivers them; the
  // engine renders each preset over them on the preview's worker. Until
  // its render comes each item shows the area unfiltered and dimmed (an
  // empty one black, and nothing is rendered), so the rows have their
  // height from the start and the list does not move as the thumbnails
  // arrive.
  ThumbnailArea area;
  ThumbnailSamples samples;
  std::vector<uint8_t> before;
  int64_t beforeStride = 0;
  if (render && listed > 0) {
    if (app.getInRectForThumb(kThumbWidth, kThumbHeight, 2, step, centerX, centerY) < 0) {
      traceWriteString("KM Dlg loadThumbNails - return", "rectangle refused");
      return 0;
    }
    try {
      area = thumbnailAreaOf(*d_.filterRecord, app.getInDec());
      samples = thumbnailSamplesOf(*d_.filterRecord, app.getInDec());
      before = thumbnailPicture(area.pixels.data(), area.width, area.height, area.pixelBytes, beforeStride);
      if (!area.empty()) dimForPending(before);
    } catch (const std::bad_alloc&) {
      raiseText(kThumbAllocText);
    }
  }

  // Each preset over the dialog's own values as the controls give them
  // back (taken once: they are the same for every preset), so an attribute
  // a preset lacks keeps the dialog's value, never the previous
  // thumbnail's; the preset's values then pass through the controls as a
  // choice of it would.
  FilterParams own{};
  if (render && listed > 0) {
    d_.ParamsToControls();
    d_.UpdateAllData(false);
    own = controlValues(false);
  }
  std::vector<std::vector<uint8_t>> keys;
  std::vector<float> edgeAreas;
  for (int i = 0; i < listed; ++i) {
    d_.presetList.insertItem(i, d_.presetCatalog.name(i));
    if (!render) continue;
    d_.presetList.setItemPicture(i, kThumbWidth, kThumbHeight, before.data(), beforeStride);
    *d_.params = app.thumbParams;
    FilterParams values = own;
    if (plugin::readPreset(d_.presetCatalog, i, values)) {
      showValues(values);
    } else {  // the dialog's own values, as the controls show them
      d_.ParamsToControls();
      d_.UpdateAllData(false);
    }
    d_.ControlsToParams(false);
    const EngineParams e = engineParamsForFilter(*d_.params, d_.filterRecord->filterRect);
    keys.push_back(engineKeyOf(e));
    edgeAreas.push_back(e.edgeArea);
    traceWriteInt("KM:loadThumbNails() - end for", i);
  }
  showSelection();
  d_.presetList.invalidate(true);

  if (render) {
    *d_.params = app.thumbParams;
    d_.ParamsToControls();
    d_.UpdateAllData(false);
    app.setAllRect(top, bottom, left, right, dec);
    // The preview's render before the thumbnails, so the worker does not
    // start on a thumbnail first.
    d_.procForProxy();
    // At 100 % and above, each look's final picture there.
    std::vector<ThumbnailTiles> plans;
    if (!area.empty() && d_.zoom >= 0.999999) plans = finalTilePlans(samples, keys, edgeAreas);
    if (!plans.empty())
      startThumbnailTiles(std::move(plans), area, keys);
    else if (!area.empty())
      startThumbnails(area, keys);
    // Painted at the loop's next turn, not while the command is handled.
    d_.invalidateItem(kIdcPreview, true);
  }
  traceWriteString("KM:loadThumbNails()", "end");
  return listed;
}

void CDialogPresets::startThumbnails(const ThumbnailArea& area, const std::vector<std::vector<uint8_t>>& keys) {
  RenderWorker* worker = d_.renderWorker();
  if (keys.empty() || !worker) return;
  try {
    thumbnails_.start(*worker, area, keys);
  } catch (const std::bad_alloc&) {
    thumbnails_.drop(worker);
    raiseText(kThumbAllocText);
  }
}

std::vector<ThumbnailTiles> CDialogPresets::finalTilePlans(const ThumbnailSamples& samples,
                                                           const std::vector<std::vector<uint8_t>>& keys,
                                                           const std::vector<float>& edgeAreas) {
  const host::FilterRecord& r = *d_.filterRecord;
  const int fw = host::rectWidth(r.filterRect), fh = host::rectHeight(r.filterRect);
  const bool wide = r.imageMode == host::kModeRGB48;
  std::vector<ThumbnailTiles> plans(keys.size());
  for (size_t i = 0; i < keys.size(); ++i)
    if (!plans[i].plan(fw, fh, wide, edgeAreas[i], keys[i], samples)) return {};  // each renders its area
  return plans;
}

void CDialogPresets::startThumbnailTiles(std::vector<ThumbnailTiles> plans, const ThumbnailArea& area,
                                         const std::vector<std::vector<uint8_t>>& keys) {
  RenderWorker* worker = d_.renderWorker();
  if (plans.empty() || !worker) return;
  try {
    thumbnails_.startFromTiles(*worker, std::move(plans), area, keys);
  } catch (const std::bad_alloc&) {
    thumbnails_.drop(worker);
    raiseText(kThumbAllocText);
  }
  stepSoon();  // the first band
}

bool CDialogPresets::thumbnailStep() {
  if (!thumbnails_.pending()) return false;
  RenderWorker* worker = d_.renderWorker();
  if (!worker) return false;
  if (thumbnails_.gathering()) {
    CMFCPlugInApp& app = theApp();
    // A request, render or mouse handler of the dialog's running: again
    // by the timer, once it is done.
    if (d_.proxyBusy || d_.procBusy || d_.mouseBusy || app.rectBusy) {
      d_.SetTimer(DialogFace::kThumbnailWorkTimer, kThumbnailRetryMs);
      return false;
    }
    // The preview's renders go first, their input copied and rendered
    // before the thumbnails' input is copied (no turn of the loop copies
    // both): the end of the preview's render in flight posts this step.
    if (worker->rendering(RenderLane::preview)) return false;
    // The band, then the preview's rectangle and picture back.
    int top, bottom, left, right;
    app.getInRect(top, bottom, left, right);
    const int dec = app.getInDec();
    try {
      thumbnails_.gatherNext(*worker);
    } catch (const std::bad_alloc&) {
      thumbnails_.drop(worker);
      app.setAllRect(top, bottom, left, right, dec);
      raiseText(kThumbAllocText);
    }
    app.setAllRect(top, bottom, left, right, dec);
    d_.showPreviewAgain();
    if (thumbnails_.gathering()) stepSoon();  // the next band at the loop's next turn
    return true;
  }
  return thumbnails_.collect(*worker, [this](int item, const uint8_t* picture, int64_t stride) {
    if (item < d_.presetList.count()) d_.presetList.setItemPicture(item, kThumbWidth, kThumbHeight, picture, stride);
  });
}

void CDialogPresets::stepSoon() {
  if (!poster_) poster_ = d_.poster(DialogFace::kThumbnailWorkPost);
  poster_();
}

void CDialogPresets::dropThumbnails() { thumbnails_.drop(thumbnails_.pending() ? d_.renderWorker() : nullptr); }

// ---- The selection across rebuilds of the list ------------------------------------------

CDialogPresets::PresetKey CDialogPresets::selectedKey() const {
  const int i = d_.selectedPreset;
  if (!d_.presetCatalog.isListed(i)) return {};
  return {d_.presetCatalog.name(i), d_.presetCatalog.fileOf(i)};
}

int CDialogPresets::indexOf(const PresetKey& key) const {
  if (key.name.empty()) return -1;
  for (int i = 0; i < d_.presetCatalog.listedCount(); ++i)
    if (d_.presetCatalog.name(i) == key.name && d_.presetCatalog.fileOf(i) == key.file) return i;
  return -1;
}

void CDialogPresets::showSelection() {
  const int i = d_.selectedPreset;
  if (!d_.presetCatalog.isListed(i) || i >= d_.presetList.count()) {
    d_.selectedPreset = -1;
    d_.presetList.setCurSel(-1);
    return;
  }
  d_.presetList.setItemText(i, "***" + d_.presetCatalog.name(i) + "***");
  d_.presetList.setCurSel(i);
  d_.presetList.ensureVisible(i);
}

void CDialogPresets::refreshList(const PresetKey& select) {
  const ui::Dialog::HeldRepaints held(d_);  // the controls are written again below
  d_.presetCatalog.Load(nullptr, nullptr);
  // Indices change with the load: the selection is found again by its
  // preset, or there is none.
  d_.selectedPreset = indexOf(select);
  loadThumbNails();
  d_.UpdateAllData(false);
}

void CDialogPresets::OnTogglePresetView() {
  d_.listOnly = !d_.listOnly;
  d_.UpdateRefreshButton();
  loadThumbNails();
}

// ---- Messages -------------------------------------------------------------------------------

void CDialogPresets::say(const std::string& text) { d_.MessageBox(text, kAppName, win::kMbOk); }

bool CDialogPresets::ask(const std::string& text) {
  return d_.MessageBox(text, kAppName, win::kMbYesNo | win::kMbIconQuestion) == win::kIdYes;
}

void CDialogPresets::sayTransferFailed(int result, const std::string& what) {
  switch (PresetTransfer(result)) {
    case PresetTransfer::SourceFailed:
      say("Cannot read the preset file " + what);
      break;
    case PresetTransfer::NotAPreset:
      say(what + " is not a preset file");
      break;
    case PresetTransfer::BadName:
      say("The file name of " + what + " cannot be used for a preset file");
      break;
    case PresetTransfer::DownloadFailed:
      say(kPresetDownloadFailedText);
      break;
    default:
      say("Cannot write the preset file " + what);
      break;
  }
}

bool CDialogPresets::presetsFolderReady() {
  const std::string& folder = d_.presetCatalog.folder();
  if (folder.empty()) {
    say("There is no presets folder: the install path is not set");
    return false;
  }
  if (win::folderExists(folder) || makeFolders(folder)) return true;
  const int reason = errno;
  say("Cannot create the presets folder " + folder + ": " + std::strerror(reason));
  return false;
}

// ---- Commands ---------------------------------------------------------------------------------

void CDialogPresets::command(int id) {
  switch (id) {
    case kIdcRefresh: OnRefreshThumbnails(); break;
    case kCmdToggleList: OnTogglePresetView(); break;
    case kCmdPresetSave: OnSavePreset(); break;
    case kCmdPresetDelete: OnDeletePreset(); break;
    case kCmdPresetImport: OnImportPreset(); break;
    case kCmdPresetImportLink: OnImportPresetFromInternet(); break;
    case kCmdPresetExport: OnExportPreset(); break;
    default: break;
  }
}

void CDialogPresets::OnSavePreset() {
  CSavePresetDlg box;
  if (box.DoModal() != ui::kIdOk) return;
  const std::string& name = box.presetName;
  const int k = d_.presetCatalog.FindByName(name.c_str());
  std::string path;
  if (k < 0) {
    if (!presetsFolderReady()) return;
    path = joinPath(d_.presetCatalog.folder(), name + ".kpp");
  } else {
    if (!ask(kPresetOverwriteText)) return;
    d_.presetCatalog.GetPresetPath(k, path);
  }
  std::string why;
  const int written = writePreset(path, name, box.description, "User", &why);
  if (written == -1) {
    say(kPresetPredefinedText);
  } else if (written != 1) {
    say("The preset could not be saved: cannot write " + path + withReason(why));
  } else if (k < 0) {
    refreshList({name, name + ".kpp"});
  }
}

void CDialogPresets::OnDeletePreset() {
  const int i = d_.selectedPreset;
  if (!d_.presetCatalog.isListed(i)) {
    say(kPresetDeleteNoneText);
    return;
  }
  if (!isUserPreset(i)) {
    say(kPresetDeleteShippedText);
    return;
  }
  if (!ask(deleteQuestion(d_.presetCatalog.name(i)))) return;
  std::string path;
  d_.presetCatalog.GetPresetPath(i, path);
  std::string why;
  if (hidePreset(i, &why) == kPresetNotWritten) {
    say("The preset could not be deleted: cannot write " + path + withReason(why));
    return;
  }
  refreshList({});
}

void CDialogPresets::OnImportPreset() {
  const std::optional<std::string> chosen = ui::openFileDialog(kImportTitle, kImportFilter, &d_);
  if (!chosen || !presetsFolderReady()) return;
  const std::string& folder = d_.presetCatalog.folder();
  PresetTransfer r = importPresetFile(*chosen, folder, false);
  if (r == PresetTransfer::Exists) {
    if (!ask(kPresetExistsText)) return;
    r = importPresetFile(*chosen, folder, true);
  }
  if (r != PresetTransfer::Copied) {
    sayTransferFailed(int(r), *chosen);
    return;
  }
  refreshList(selectedKey());
}

void CDialogPresets::OnImportPresetFromInternet() {
  CDiagImportURL box;
  if (box.DoModal() != ui::kIdOk || !presetsFolderReady()) return;
  ui::WaitCursor wait;
  // The link is read once; a second store after "Yes" uses the same reply.
  std::optional<win::HttpReply> reply;
  const PresetFetch once = [&reply](const win::HttpRequest& request) {
    if (!reply) reply = win::httpGet(request);
    return *reply;
  };
  const std::string& folder = d_.presetCatalog.folder();
  PresetTransfer r = downloadPreset(box.checked, folder, false, once);
  if (r == PresetTransfer::Exists) {
    if (!ask(kPresetExistsText)) return;
    r = downloadPreset(box.checked, folder, true, once);
  }
  if (r != PresetTransfer::Copied) {
    sayTransferFailed(int(r), box.checked.link);
    return;
  }
  refreshList(selectedKey());
}

bool CDialogPresets::BrowseForFolder(const std::string& title, std::string& folder) {
  const std::optional<std::string> chosen = ui::chooseFolder(title, &d_);
  if (!chosen || chosen->empty()) return false;
  folder = *chosen;
  return true;
}

void CDialogPresets::OnExportPreset() {
  const int i = d_.selectedPreset;
  if (!d_.presetCatalog.isListed(i)) {
    say(kPresetExportNoneText);
    return;
  }
  const std::string file = d_.presetCatalog.fileOf(i);
  std::string target;
  if (!BrowseForFolder(kExportTitle + file, target)) return;
  PresetTransfer r = exportPresetFile(d_.presetCatalog.folder(), file, target, false);
  if (r == PresetTransfer::Exists) {
    if (!ask(kExportExistsText)) return;
    r = exportPresetFile(d_.presetCatalog.folder(), file, target, true);
  }
  if (r != PresetTransfer::Copied) sayTransferFailed(int(r), joinPath(target, file));
}

}  // namespace plugin
