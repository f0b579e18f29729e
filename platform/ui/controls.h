// Control objects: attached by id to a control of a dialog's window, they
// give it typed operations and receive its reflected notifications. An
// object attaches to one control at a time; the attachment ends when the
// window goes (and DataExchange::control attaches it again at the next run).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/dialog.h"

namespace ui {

class Control {
 public:
  Control() = default;
  virtual ~Control();
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  // False when the dialog has no such control, it is of a kind this object
  // does not handle, or either side is attached already.
  bool attach(Dialog& dialog, int id);
  void detach();
  bool attached() const { return dialog_ != nullptr; }
  int id() const { return id_; }
  Dialog* dialog() const { return dialog_; }
  QWidget* widget() const;

  void enable(bool on);
  bool enabled() const;
  void show(bool on);
  void setText(const std::string& text);
  std::string text() const;
  Rect clientRect() const;  // Dialog::itemClientRect
  Rect screenRect() const;
  void invalidate(bool erase = true);
  void redrawNow();  // paints it now (see Dialog::HeldRepaints)
  void setFocus();

 protected:
  virtual bool acceptsKind(ControlKind kind) const {
    (void)kind;
    return true;
  }
  virtual void onAttached() {}
  // A notification of this control; true keeps it from the dialog (for
  // scroll notifications: the dialog has let it pass already).
  virtual bool OnReflect(const Notify& notify) {
    (void)notify;
    return false;
  }

 private:
  friend class Dialog;
  friend struct Dialog::Impl;
  Dialog* dialog_ = nullptr;
  int id_ = 0;
};

class Edit : public Control {
 public:
  void setSel(int start, int end);  // end -1: to the end of the text
  void selectAll() { setSel(0, -1); }
  void replaceSel(const std::string& text);
  std::string selectedText() const;
  void copy();  // the selection to the clipboard
  void scrollCaret();
  // Feeds one typed character through OnChar, as the keyboard does (tests).
  bool typeChar(char32_t ch);

 protected:
  bool acceptsKind(ControlKind kind) const override { return kind == ControlKind::Edit; }
  // A printable character typed into the edit; false drops it (control
  // characters, below a blank, always pass).
  virtual bool OnChar(char32_t ch) {
    (void)ch;
    return true;
  }
  // A dropped key: beeps unless overridden.
  virtual void OnBadInput();
  // The text changed, typed or set; true keeps the notification from the dialog.
  virtual bool OnUpdate() { return false; }
  bool OnReflect(const Notify& notify) override;

 private:
  friend struct Dialog::Impl;
};

class Slider : public Control {
 public:
  void setRange(int minimum, int maximum, bool redraw = true);
  int rangeMin() const;
  int rangeMax() const;
  void setPos(int position);
  int pos() const;
  void setTicFreq(int frequency);
  int ticFreq() const;
  void setLineSize(int size);
  int lineSize() const;
  void setPageSize(int size);
  int pageSize() const;
  bool vertical() const;

 protected:
  bool acceptsKind(ControlKind kind) const override { return kind == ControlKind::Slider; }
  // A scroll notification the dialog let pass.
  virtual void OnScroll(bool verticalBar, int code, int position) {
    (void)verticalBar;
    (void)code;
    (void)position;
  }
  bool OnReflect(const Notify& notify) override;

 private:
  int ticFrequency_ = 1;
};

class Button : public Control {
 public:
  void setCheck(int state);
  int getCheck() const;
  // Clicks the button as the mouse does (tests).
  void click();

 protected:
  bool acceptsKind(ControlKind kind) const override;
  // The button was clicked; true keeps the command from the dialog.
  virtual bool OnClicked() { return false; }
  // The left mouse button went down or up over the button, before the button reacts.
  virtual void OnLeftDown() {}
  virtual void OnLeftUp() {}
  // A press that will get no release here: the button lost the focus or
  // was hidden while the mouse held it.
  virtual void OnCaptureLost() {}
  bool OnReflect(const Notify& notify) override;

 private:
  friend struct Dialog::Impl;
};

class ComboBox : public Control {
 public:
  int addString(const std::string& text);
  void resetContent();
  int count() const;
  std::string itemText(int index) const;
  // Without notification, as a program sets it; -1 clears it.
  void setCurSel(int index);
  int curSel() const;

 protected:
  bool acceptsKind(ControlKind kind) const override { return kind == ControlKind::ComboList; }
};

// A list of items with a text and an optional picture each; shown as a list
// of names or as a grid of pictures.
class ListView : public Control {
 public:
  void insertColumn(int index, const std::string& title, int width);
  std::string columnTitle(int index) const;
  void setPictureMode(bool pictures);
  bool pictureMode() const;
  void setPictureSize(int width, int height);
  void setHorizontalScrollBar(bool allowed);
  bool horizontalScrollBarAllowed() const;
  int insertItem(int index, const std::string& text);
  bool deleteItem(int index);
  void deleteAllItems();
  int count() const;
  bool setItemText(int index, const std::string& text);
  std::string itemText(int index) const;
  // A bottom-up blue-green-red bitmap as the item's picture.
  bool setItemPicture(int index, int width, int height, const uint8_t* pixels, int64_t stride);
  int selectedItem() const;  // -1 for none
  // Selects as the user does: the ItemChanged notification follows.
  void selectItem(int index);
  // Without notification, as a program sets it; -1 clears the selection.
  void setCurSel(int index);
  // Scrolls the list so that the item is shown.
  void ensureVisible(int index);

 protected:
  bool acceptsKind(ControlKind kind) const override { return kind == ControlKind::ListView; }
  void onAttached() override { columns_.clear(); }

 private:
  std::vector<std::string> columns_;
};

// Tabs, each showing a page (a child dialog) or nothing.
class TabControl : public Control {
 public:
  // Inserts a tab; a page is built inside it as a child of the control's dialog.
  int insertItem(int index, const std::string& caption, Dialog* page = nullptr);
  int count() const;
  std::string itemCaption(int index) const;
  // Without notification, as a program sets it.
  void setCurSel(int index);
  int curSel() const;
  Dialog* page(int index) const;

 protected:
  bool acceptsKind(ControlKind kind) const override { return kind == ControlKind::TabControl; }
  void onAttached() override { pages_.clear(); }

 private:
  std::vector<Dialog*> pages_;
};

// A blank area its dialog paints through OnPaintItem.
class Picture : public Control {
 protected:
  bool acceptsKind(ControlKind kind) const override { return kind == ControlKind::Picture; }
};

}  // namespace ui
