// A top-level window's size rules, border, close request and keys.
#include "platform/TForm.h"

#include <algorithm>

#include "platform/PropertyReads.h"
#include "platform/TBitBtn.h"

namespace {

// Adds window behaviour to a control: the client size is the outer size less the frame, Close runs
// its handlers a single time, and KeyDown turns Enter and Esc into button clicks. SetProperty
// handles the form's own names and passes the others to TControl::SetProperty. Border changes are
// announced as Other, while size changes go through the inherited size setters and their notices.
constexpr std::array<std::pair<const char*, TFormBorderStyle>, 6> kBorderStyleNames{{
    {"bsNone", TFormBorderStyle::bsNone},
    {"bsSingle", TFormBorderStyle::bsSingle},
    {"bsSizeable", TFormBorderStyle::bsSizeable},
    {"bsDialog", TFormBorderStyle::bsDialog},
    {"bsToolWindow", TFormBorderStyle::bsToolWindow},
    {"bsSizeToolWin", TFormBorderStyle::bsSizeToolWin},
}};

constexpr std::array<std::pair<const char*, TBorderIcon>, 4> kBorderIconNames{{
    {"biSystemMenu", TBorderIcon::biSystemMenu},
    {"biMinimize", TBorderIcon::biMinimize},
    {"biMaximize", TBorderIcon::biMaximize},
    {"biHelp", TBorderIcon::biHelp},
}};

// Accepted so descriptions read as designed; headless there is no screen to place a window on.
constexpr std::array<std::pair<const char*, int>, 8> kPositionNames{{
    {"poDesigned", 0},
    {"poDefault", 1},
    {"poDefaultPosOnly", 2},
    {"poDefaultSizeOnly", 3},
    {"poScreenCenter", 4},
    {"poDesktopCenter", 5},
    {"poMainFormCenter", 6},
    {"poOwnerFormCenter", 7},
}};

}  // namespace

TForm::TForm() = default;
TForm::~TForm() = default;

void TForm::SetClientWidth(int value) {
  SetWidth(value + FNonClientWidth);
}
void TForm::SetClientHeight(int value) {
  SetHeight(value + FNonClientHeight);
}

void TForm::SetNonClientSize(int width, int height) {
  // The client area is what was designed; the frame adds to the outer size.
  int clientWidth = ClientWidth(), clientHeight = ClientHeight();
  // ClientWidth() subtracts this field, so the client size had to be read first. With 300 inside
  // and the frame going from 0 to 16, the outer width becomes 316 and the client width stays 300.
  FNonClientWidth = width;
  FNonClientHeight = height;
  SetBounds(Left(), Top(), clientWidth + width, clientHeight + height);
}

bool TForm::HasBorderIcon(TBorderIcon icon) const {
  return std::find(FBorderIcons.begin(), FBorderIcons.end(), icon) != FBorderIcons.end();
}

void TForm::Refresh() {
  if (Observer() != nullptr) Observer()->RepaintControl(*this);
}

void TForm::Close() {
  if (FClosed) return;
  // Set before the handlers run, so a handler that calls Close() again returns at once instead of
  // recursing.
  FClosed = true;
  for (const auto& handler : OnClose)
    if (handler) handler(*this);
}

bool TForm::KeyDown(uint16_t& key, TControl* focused) {
  if (key != VK_ESCAPE && key != VK_RETURN) return false;
  // Enter presses the button that has the focus, elsewhere the default button; Esc the cancel
  // button.
  if (auto* button = dynamic_cast<TBitBtn*>(focused);
      key == VK_RETURN && button != nullptr && button->Enabled() && button->Visible()) {
    button->Click();
    return true;
  }
  // Reached for Esc, and for Enter when the focus is not on an enabled, visible button; a null
  // focus also ends up here. Components are tried in index order and the first match alone is
  // clicked.
  for (int i = 0; i < ComponentCount(); ++i) {
    auto* button = dynamic_cast<TBitBtn*>(Components(i));
    if (button == nullptr || !button->Enabled() || !button->Visible()) continue;
    if (key == VK_ESCAPE ? button->Cancel() : button->Default()) {
      button->Click();
      return true;
    }
  }
  return false;
}

void TForm::SetProperty(const std::string& name, const TPropertyValue& value) {
  if (SameText(name, "ClientWidth")) {
    SetClientWidth(IntProperty(name, value));
  } else if (SameText(name, "ClientHeight")) {
    SetClientHeight(IntProperty(name, value));
  } else if (SameText(name, "BorderStyle")) {
    FBorderStyle = EnumProperty(name, value, kBorderStyleNames);
    Changed(TControlProperty::Other);
  } else if (SameText(name, "BorderIcons")) {
    if (value.Kind != TPropertyValue::TKind::Set)
      throw EPropertyError("property '" + name + "' needs a set such as [biSystemMenu]");
    // The set is built aside and moved in at the end, so an exception on one member leaves the old
    // icons in place.
    std::vector<TBorderIcon> icons;
    for (const std::string& member : value.Items) {
      // Members are plain strings, so each is wrapped as an identifier value for EnumProperty to
      // look up.
      TPropertyValue ident;
      ident.Kind = TPropertyValue::TKind::Identifier;
      ident.Text = member;
      TBorderIcon icon = EnumProperty(name, ident, kBorderIconNames);
      // A repeated member is kept once: [biHelp, biHelp] gives one icon.
      if (std::find(icons.begin(), icons.end(), icon) == icons.end()) icons.push_back(icon);
    }
    FBorderIcons = std::move(icons);
    Changed(TControlProperty::Other);
  } else if (SameText(name, "Position")) {
    // The result is dropped: the form stores no position and sends no notice.
    EnumProperty(name, value, kPositionNames);
  } else if (SameText(name, "PixelsPerInch") || SameText(name, "TextHeight")) {
    IntProperty(name, value);
  } else {
    TControl::SetProperty(name, value);
  }
}
