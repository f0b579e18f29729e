/*
 * Wraps the controls of a dialog (edits, sliders, buttons, combo lists, lists and tabs) over Qt
 * widgets, and gives painting code a small context over a QPainter. A Control attaches to one id
 * of a Dialog by registering itself in the dialog's impl().controls map, then finds its widget
 * through the dialog by that id on every call. It does nothing, or returns an empty, zero or -1
 * value, when it is not attached or the widget is not of the Qt type it expects. Changes the
 * program makes to lists and tabs are bracketed by putting the id in impl().programmaticChange for
 * the length of the Qt call. OnReflect turns a Notify into the matching typed handler.
 */
#include "platform/ui/controls.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QSlider>
#include <QTabWidget>
#include <QTextCursor>

#include "platform/ui/dialog_impl.h"

namespace ui {

namespace {

// A bottom-up blue-green-red bitmap as an image (copied).
QImage bgrBottomUp(int width, int height, const uint8_t* pixels, int64_t stride) {
  // Rejects empty sizes, null data, and a stride shorter than one row of 3-byte pixels. For
  // example, width 10 needs a stride of at least 30. The null image it returns tells callers to
  // give up.
  if (width <= 0 || height <= 0 || !pixels || stride < int64_t(width) * 3) return QImage();
  QImage image(width, height, QImage::Format_RGB888);
  for (int y = 0; y < height; ++y) {
    // Rows are stored last row first. With height 4, output row 0 reads source row 3 and output
    // row 1 reads source row 2.
    const uint8_t* src = pixels + int64_t(height - 1 - y) * stride;
    uint8_t* dst = image.scanLine(y);
    for (int x = 0; x < width; ++x) {
      // Swaps the first and third byte of each pixel, so blue, green, red in the source becomes
      // red, green, blue in the image.
      dst[3 * x] = src[3 * x + 2];
      dst[3 * x + 1] = src[3 * x + 1];
      dst[3 * x + 2] = src[3 * x];
    }
  }
  return image;
}

// Unpacks 0xRRGGBB: 0x336699 gives red 0x33, green 0x66 and blue 0x99, and the top byte is
// ignored.
QColor colourOf(uint32_t rgb) { return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

}  // namespace

// ---- PaintContext ---------------------------------------------------------------------

void PaintContext::drawRgb(int x, int y, int width, int height, const uint8_t* pixels, int64_t rowBytes) {
  // rowBytes must cover width*3 bytes and fit the int that QImage takes; otherwise nothing is
  // drawn.
  if (width <= 0 || height <= 0 || !pixels || rowBytes < int64_t(width) * 3 || rowBytes > INT32_MAX) return;
  // This QImage constructor wraps the caller's buffer without copying it, so the pixels must stay
  // valid until drawImage on the next line returns.
  QImage image(pixels, width, height, int(rowBytes), QImage::Format_RGB888);
  painter_.drawImage(QPoint(x, y), image);
}

void PaintContext::stretchBgrBottomUp(const Rect& dest, int width, int height, const uint8_t* pixels, int64_t stride) {
  QImage image = bgrBottomUp(width, height, pixels, stride);
  if (image.isNull() || dest.width() <= 0 || dest.height() <= 0) return;
  // With smoothing off, a stretched picture shows sharp blocks of pixels. The hint stays off for
  // later drawing with this painter.
  painter_.setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter_.drawImage(QRect(dest.left, dest.top, dest.width(), dest.height()), image);
}

void PaintContext::polyline(const std::vector<Point>& points, uint32_t rgb, int penWidth) {
  // A polyline needs at least two points. The pen set below stays on the painter after the call.
  if (points.size() < 2) return;
  QPen pen(colourOf(rgb));
  pen.setWidth(penWidth);
  painter_.setPen(pen);
  std::vector<QPoint> q;
  q.reserve(points.size());
  for (const Point& p : points) q.emplace_back(p.x, p.y);
  painter_.drawPolyline(q.data(), int(q.size()));
}

void PaintContext::fill(const Rect& r, uint32_t rgb) {
  painter_.fillRect(QRect(r.left, r.top, r.width(), r.height()), colourOf(rgb));
}

// ---- Control --------------------------------------------------------------------------

Control::~Control() { detach(); }

// Fails when this control is already attached, when the dialog has no kind recorded for the id,
// when another control holds the id, or when acceptsKind refuses the kind. onAttached runs only
// after the map entry exists.
bool Control::attach(Dialog& dialog, int id) {
  Dialog::Impl& impl = dialog.impl();
  auto kind = impl.kinds.find(id);
  if (dialog_ || kind == impl.kinds.end() || impl.controls.count(id) || !acceptsKind(kind->second)) return false;
  dialog_ = &dialog;
  id_ = id;
  impl.controls[id] = this;
  onAttached();
  return true;
}

void Control::detach() {
  if (!dialog_) return;
  auto& controls = dialog_->impl().controls;
  auto it = controls.find(id_);
  // Erases the entry only while it still points at this control, so an entry owned by another
  // control survives.
  if (it != controls.end() && it->second == this) controls.erase(it);
  dialog_ = nullptr;
}

// The widget is looked up through the dialog on every call rather than kept.
QWidget* Control::widget() const { return dialog_ ? dialog_->item(id_) : nullptr; }

void Control::enable(bool on) {
  if (dialog_) dialog_->enableItem(id_, on);
}

bool Control::enabled() const { return dialog_ && dialog_->itemEnabled(id_); }

void Control::show(bool on) {
  if (dialog_) dialog_->showItem(id_, on);
}

void Control::setText(const std::string& text) {
  if (dialog_) dialog_->setItemText(id_, text);
}

std::string Control::text() const { return dialog_ ? dialog_->itemText(id_) : std::string(); }

Rect Control::clientRect() const { return dialog_ ? dialog_->itemClientRect(id_) : Rect{}; }

Rect Control::screenRect() const { return dialog_ ? dialog_->itemScreenRect(id_) : Rect{}; }

void Control::invalidate(bool erase) {
  if (dialog_) dialog_->invalidateItem(id_, erase);
}

// While the dialog holds repaints, this only schedules an update; otherwise it paints at once.
void Control::redrawNow() {
  QWidget* w = widget();
  if (!w) return;
  if (dialog_ && dialog_->repaintsHeld())
    w->update();
  else
    w->repaint();
}

void Control::setFocus() {
  if (QWidget* w = widget()) w->setFocus(Qt::OtherFocusReason);
}

// ---- Edit -----------------------------------------------------------------------------

void Edit::setSel(int start, int end) {
  QWidget* w = widget();
  if (auto* e = qobject_cast<QLineEdit*>(w)) {
    int n = int(e->text().size());
    // Clamps both ends into the text, and a negative end means the end of the text. For "hello",
    // setSel(2, -1) gives a = 2 and b = 5, so three characters are selected.
    int a = std::clamp(start, 0, n), b = end < 0 ? n : std::clamp(end, 0, n);
    e->setSelection(a, b - a);
  } else if (auto* m = qobject_cast<QPlainTextEdit*>(w)) {
    QTextCursor c = m->textCursor();
    int n = int(m->toPlainText().size());
    c.setPosition(std::clamp(start, 0, n));
    // Setting the anchor first and then moving with KeepAnchor selects the range between the two
    // positions.
    c.setPosition(end < 0 ? n : std::clamp(end, 0, n), QTextCursor::KeepAnchor);
    m->setTextCursor(c);
  }
}

void Edit::replaceSel(const std::string& text) {
  QWidget* w = widget();
  if (auto* e = qobject_cast<QLineEdit*>(w))
    e->insert(qs(text));
  else if (auto* m = qobject_cast<QPlainTextEdit*>(w))
    m->insertPlainText(qs(text));
}

std::string Edit::selectedText() const {
  QWidget* w = widget();
  if (auto* e = qobject_cast<QLineEdit*>(w)) return e->selectedText().toStdString();
  if (auto* m = qobject_cast<QPlainTextEdit*>(w)) return m->textCursor().selectedText().toStdString();
  return std::string();
}

void Edit::copy() {
  QWidget* w = widget();
  if (auto* e = qobject_cast<QLineEdit*>(w))
    e->copy();
  else if (auto* m = qobject_cast<QPlainTextEdit*>(w))
    m->copy();
}

void Edit::scrollCaret() {
  if (auto* m = qobject_cast<QPlainTextEdit*>(widget())) m->ensureCursorVisible();
}

// Control characters below 0x20 and DEL skip the OnChar check. A printable character that OnChar
// refuses calls OnBadInput and is not inserted.
bool Edit::typeChar(char32_t ch) {
  if (!attached()) return false;
  if (ch >= 0x20 && ch != 0x7F && !OnChar(ch)) {
    OnBadInput();
    return false;
  }
  // One code point: a character outside the basic plane becomes two UTF-16 units in the string.
  const QString s = QString::fromUcs4(&ch, 1);
  QWidget* w = widget();
  if (auto* e = qobject_cast<QLineEdit*>(w))
    e->insert(s);
  else if (auto* m = qobject_cast<QPlainTextEdit*>(w))
    m->insertPlainText(s);
  return true;
}

void Edit::OnBadInput() { QApplication::beep(); }

bool Edit::OnReflect(const Notify& notify) {
  // Only EditUpdate reaches a handler; every other code returns false.
  if (notify.code == NotifyCode::EditUpdate) return OnUpdate();
  return false;
}

// ---- Slider ---------------------------------------------------------------------------

namespace {
QSlider* sliderOf(const Control& c) { return qobject_cast<QSlider*>(c.widget()); }
}  // namespace

void Slider::setRange(int minimum, int maximum, bool redraw) {
  if (QSlider* s = sliderOf(*this)) {
    s->setRange(minimum, maximum);
    if (redraw) s->update();
  }
}

int Slider::rangeMin() const {
  QSlider* s = sliderOf(*this);
  return s ? s->minimum() : 0;
}

int Slider::rangeMax() const {
  QSlider* s = sliderOf(*this);
  return s ? s->maximum() : 0;
}

void Slider::setPos(int position) {
  if (QSlider* s = sliderOf(*this)) s->setValue(position);
}

// sliderPosition follows the thumb while it is dragged, so it can differ from the value until the
// drag ends.
int Slider::pos() const {
  QSlider* s = sliderOf(*this);
  return s ? s->sliderPosition() : 0;
}

void Slider::setTicFreq(int frequency) {
  if (QSlider* s = sliderOf(*this)) {
    // The frequency is stored only when the slider exists. ticFreq then returns the stored value,
    // even when no slider is found.
    ticFrequency_ = frequency;
    s->setTickInterval(frequency);
  }
}

int Slider::ticFreq() const { return ticFrequency_; }

void Slider::setLineSize(int size) {
  if (QSlider* s = sliderOf(*this)) s->setSingleStep(size);
}

int Slider::lineSize() const {
  QSlider* s = sliderOf(*this);
  return s ? s->singleStep() : 0;
}

void Slider::setPageSize(int size) {
  if (QSlider* s = sliderOf(*this)) s->setPageStep(size);
}

int Slider::pageSize() const {
  QSlider* s = sliderOf(*this);
  return s ? s->pageStep() : 0;
}

bool Slider::vertical() const {
  QSlider* s = sliderOf(*this);
  return s && s->orientation() == Qt::Vertical;
}

bool Slider::OnReflect(const Notify& notify) {
  if (notify.code != NotifyCode::HScroll && notify.code != NotifyCode::VScroll) return false;
  // Any horizontal or vertical scroll counts as handled, whatever OnScroll does.
  OnScroll(notify.code == NotifyCode::VScroll, notify.scrollCode, notify.position);
  return true;
}

// ---- Button ---------------------------------------------------------------------------

bool Button::acceptsKind(ControlKind kind) const {
  // These are the four kinds a Button will attach to.
  return kind == ControlKind::PushButton || kind == ControlKind::DefPushButton || kind == ControlKind::RadioButton ||
         kind == ControlKind::CheckBox;
}

void Button::setCheck(int state) {
  if (dialog()) dialog()->checkItem(id(), state);
}

int Button::getCheck() const { return dialog() ? dialog()->itemChecked(id()) : 0; }

void Button::click() {
  if (auto* b = qobject_cast<QAbstractButton*>(widget())) b->click();
}

bool Button::OnReflect(const Notify& notify) {
  if (notify.code == NotifyCode::Clicked) return OnClicked();
  return false;
}

// ---- ComboBox -------------------------------------------------------------------------

namespace {
QComboBox* comboOf(const Control& c) { return qobject_cast<QComboBox*>(c.widget()); }
}  // namespace

int ComboBox::addString(const std::string& text) {
  QComboBox* b = comboOf(*this);
  if (!b) return -1;
  // Adding to an empty QComboBox makes the first item current. Restoring the old index (-1 when
  // empty) leaves the selection as it was.
  const int keep = b->currentIndex();
  b->addItem(qs(text));
  // The system's lists start with nothing selected.
  b->setCurrentIndex(keep);
  // New items always go last, so the new item's index is count - 1.
  return b->count() - 1;
}

void ComboBox::resetContent() {
  if (QComboBox* b = comboOf(*this)) b->clear();
}

int ComboBox::count() const {
  QComboBox* b = comboOf(*this);
  return b ? b->count() : 0;
}

std::string ComboBox::itemText(int index) const {
  QComboBox* b = comboOf(*this);
  return b && index >= 0 && index < b->count() ? b->itemText(index).toStdString() : std::string();
}

void ComboBox::setCurSel(int index) {
  // An index out of range clears the selection, as -1 does.
  if (QComboBox* b = comboOf(*this)) b->setCurrentIndex(index >= 0 && index < b->count() ? index : -1);
}

int ComboBox::curSel() const {
  QComboBox* b = comboOf(*this);
  return b ? b->currentIndex() : -1;
}

// ---- ListView -------------------------------------------------------------------------

namespace {
QListWidget* listOf(const Control& c) { return qobject_cast<QListWidget*>(c.widget()); }
}  // namespace

void ListView::insertColumn(int index, const std::string& title, int width) {
  (void)width;  // one column: the list shows it over its whole width
  if (index < 0) return;
  // Grows the list to reach the index, and gaps get empty titles. Inserting at 2 into an empty
  // list gives "", "", title. An existing title at that index is overwritten, not shifted.
  if (size_t(index) >= columns_.size()) columns_.resize(size_t(index) + 1);
  columns_[size_t(index)] = title;
}

std::string ListView::columnTitle(int index) const {
  return index >= 0 && size_t(index) < columns_.size() ? columns_[size_t(index)] : std::string();
}

void ListView::setPictureMode(bool pictures) {
  QListWidget* l = listOf(*this);
  if (!l) return;
  l->setViewMode(pictures ? QListView::IconMode : QListView::ListMode);
  // Items are fixed in place and relaid out when the view is resized.
  l->setMovement(QListView::Static);
  l->setResizeMode(QListView::Adjust);
  l->setWrapping(false);  // one column of pictures, one below the other
  l->setFlow(QListView::TopToBottom);
}

bool ListView::pictureMode() const {
  QListWidget* l = listOf(*this);
  return l && l->viewMode() == QListView::IconMode;
}

void ListView::setPictureSize(int width, int height) {
  if (QListWidget* l = listOf(*this)) l->setIconSize(QSize(width, height));
}

void ListView::setHorizontalScrollBar(bool allowed) {
  if (QListWidget* l = listOf(*this))
    l->setHorizontalScrollBarPolicy(allowed ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

bool ListView::horizontalScrollBarAllowed() const {
  QListWidget* l = listOf(*this);
  return l && l->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
}

int ListView::insertItem(int index, const std::string& text) {
  QListWidget* l = listOf(*this);
  if (!l) return -1;
  // Clamps the index, so -1 inserts first and a large index appends. The return value is the
  // position actually used.
  index = std::clamp(index, 0, l->count());
  dialog()->impl().programmaticChange.insert(id());
  l->insertItem(index, qs(text));
  dialog()->impl().programmaticChange.erase(id());
  return index;
}

bool ListView::deleteItem(int index) {
  QListWidget* l = listOf(*this);
  if (!l || index < 0 || index >= l->count()) return false;
  // takeItem removes the item and hands it to the caller, so it is deleted here.
  delete l->takeItem(index);
  return true;
}

void ListView::deleteAllItems() {
  if (QListWidget* l = listOf(*this)) l->clear();
}

int ListView::count() const {
  QListWidget* l = listOf(*this);
  return l ? l->count() : 0;
}

bool ListView::setItemText(int index, const std::string& text) {
  QListWidget* l = listOf(*this);
  if (!l || index < 0 || index >= l->count()) return false;
  l->item(index)->setText(qs(text));
  return true;
}

std::string ListView::itemText(int index) const {
  QListWidget* l = listOf(*this);
  if (!l || index < 0 || index >= l->count()) return std::string();
  return l->item(index)->text().toStdString();
}

bool ListView::setItemPicture(int index, int width, int height, const uint8_t* pixels, int64_t stride) {
  QListWidget* l = listOf(*this);
  if (!l || index < 0 || index >= l->count()) return false;
  QImage image = bgrBottomUp(width, height, pixels, stride);
  if (image.isNull()) return false;
  // The same picture selected: the style would tint it with the highlight
  // colour, and a thumbnail must show its look's own colours. The label
  // and the highlight around the picture mark the selection.
  const QPixmap picture = QPixmap::fromImage(image);
  QIcon icon(picture);
  // Registers the same pixmap for the Selected mode, not only the normal one.
  icon.addPixmap(picture, QIcon::Selected);
  l->item(index)->setIcon(icon);
  return true;
}

int ListView::selectedItem() const {
  QListWidget* l = listOf(*this);
  if (!l) return -1;
  auto items = l->selectedItems();
  // Reports the row of the first selected item, or -1 when nothing is selected.
  return items.isEmpty() ? -1 : l->row(items.front());
}

// Unlike setCurSel, this is not marked as a program change, and an index out of range leaves the
// selection alone.
void ListView::selectItem(int index) {
  if (QListWidget* l = listOf(*this))
    if (index >= 0 && index < l->count()) l->setCurrentRow(index);
}

void ListView::setCurSel(int index) {
  QListWidget* l = listOf(*this);
  if (!l) return;
  Dialog::Impl& impl = dialog()->impl();
  impl.programmaticChange.insert(id());
  // An index in range makes that row current; any other index clears the selection instead.
  if (index >= 0 && index < l->count())
    l->setCurrentRow(index);
  else
    l->clearSelection();
  impl.programmaticChange.erase(id());
}

void ListView::ensureVisible(int index) {
  if (QListWidget* l = listOf(*this))
    if (index >= 0 && index < l->count()) l->scrollToItem(l->item(index));
}

// ---- TabControl -----------------------------------------------------------------------

namespace {
QTabWidget* tabsOf(const Control& c) { return qobject_cast<QTabWidget*>(c.widget()); }
}  // namespace

int TabControl::insertItem(int index, const std::string& caption, Dialog* page) {
  QTabWidget* t = tabsOf(*this);
  if (!t) return -1;
  index = std::clamp(index, 0, t->count());
  // The tab owns this empty container, and a page dialog, if any, is built inside it.
  auto* container = new QWidget;
  Dialog::Impl& impl = dialog()->impl();
  impl.programmaticChange.insert(id());
  t->insertTab(index, container, qs(caption));
  impl.programmaticChange.erase(id());
  // pages_ follows the tab order, and a null page is stored as well so page(i) stays aligned with
  // tab i. The index is already clamped, so it never passes pages_.size().
  pages_.insert(pages_.begin() + std::min<size_t>(size_t(index), pages_.size()), page);
  // The page is created only after its tab exists, as a child of the owning dialog placed in the
  // container.
  if (page) page->CreateChild(*dialog(), container);
  return index;
}

int TabControl::count() const {
  QTabWidget* t = tabsOf(*this);
  return t ? t->count() : 0;
}

std::string TabControl::itemCaption(int index) const {
  QTabWidget* t = tabsOf(*this);
  return t && index >= 0 && index < t->count() ? t->tabText(index).toStdString() : std::string();
}

void TabControl::setCurSel(int index) {
  QTabWidget* t = tabsOf(*this);
  // An index out of range is ignored, leaving the current tab as it is.
  if (!t || index < 0 || index >= t->count()) return;
  Dialog::Impl& impl = dialog()->impl();
  impl.programmaticChange.insert(id());
  t->setCurrentIndex(index);
  impl.programmaticChange.erase(id());
}

int TabControl::curSel() const {
  QTabWidget* t = tabsOf(*this);
  return t ? t->currentIndex() : -1;
}

Dialog* TabControl::page(int index) const {
  // Returns null for an index out of range or for a tab inserted without a page.
  return index >= 0 && size_t(index) < pages_.size() ? pages_[size_t(index)] : nullptr;
}

}  // namespace ui
