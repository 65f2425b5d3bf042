// Properties, parent links and change notices of a visual control.
#include "platform/TControl.h"

#include <algorithm>

#include "platform/PropertyReads.h"

namespace {

// Setters such as SetCaption ignore an equal value, store a new one and then tell the observer, if
// one is set, what kind of property changed. Single-coordinate setters go through SetBounds, and
// SetProperty turns a name and value into a call of the matching setter. Colour is worked out on
// each read by following the parent links, so a change is passed down to the children that show
// it. SetParent and the destructor keep the parent pointer and the parent's child list in step.
constexpr std::array<std::pair<const char*, TAlign>, 6> kAlignNames{{
    {"alNone", TAlign::alNone},
    {"alTop", TAlign::alTop},
    {"alBottom", TAlign::alBottom},
    {"alLeft", TAlign::alLeft},
    {"alRight", TAlign::alRight},
    {"alClient", TAlign::alClient},
}};

}  // namespace

TControl::TControl() = default;

TControl::~TControl() {
  // Children may outlive this object for a moment (the owner frees them after us).
  for (TControl* child : FControls) child->FParent = nullptr;
  // Leaves no dangling pointer in the parent's list, which ColorChanged walks later.
  if (FParent != nullptr) std::erase(FParent->FControls, this);
}

void TControl::Changed(TControlProperty property) {
  if (FObserver != nullptr) FObserver->ControlChanged(*this, property);
}

void TControl::SetLeft(int value) {
  SetBounds(value, FTop, FWidth, FHeight);
}
void TControl::SetTop(int value) {
  SetBounds(FLeft, value, FWidth, FHeight);
}
void TControl::SetWidth(int value) {
  SetBounds(FLeft, FTop, value, FHeight);
}
void TControl::SetHeight(int value) {
  SetBounds(FLeft, FTop, FWidth, value);
}

// All four values are stored before the single notice, so the observer never sees a half-moved
// control.
void TControl::SetBounds(int left, int top, int width, int height) {
  if (left == FLeft && top == FTop && width == FWidth && height == FHeight) return;
  FLeft = left;
  FTop = top;
  FWidth = width;
  FHeight = height;
  Changed(TControlProperty::Bounds);
}

void TControl::SetCaption(std::string value) {
  if (value == FCaption) return;
  FCaption = std::move(value);
  Changed(TControlProperty::Caption);
}

void TControl::SetEnabled(bool value) {
  if (value == FEnabled) return;
  FEnabled = value;
  Changed(TControlProperty::Enabled);
}

void TControl::SetVisible(bool value) {
  if (value == FVisible) return;
  FVisible = value;
  Changed(TControlProperty::Visible);
}

// Climbs while ParentColor is set and a parent exists. With no parent, the control uses its own
// colour, or DefaultColor() if none was ever set.
TColor TControl::Color() const {
  if (FParentColor && FParent != nullptr) return FParent->Color();
  return FColorSet ? FColor : DefaultColor();
}

void TControl::SetColor(TColor value) {
  // Taken before the fields change: giving a child the colour it already shows through its parent
  // ends the following but sends no notice.
  TColor before = Color();
  FColor = value;
  FColorSet = true;
  FParentColor = false;  // an explicit colour stops following the parent
  if (Color() != before) ColorChanged();
}

void TControl::SetParentColor(bool value) {
  if (value == FParentColor) return;
  TColor before = Color();
  FParentColor = value;
  if (Color() != before) ColorChanged();
}

void TControl::ColorChanged() {
  Changed(TControlProperty::Color);
  // A child with its own colour ends the descent, since nothing below it can look different.
  for (TControl* child : FControls)
    if (child->FParentColor) child->ColorChanged();
}

void TControl::SetAlign(TAlign value) {
  if (value == FAlign) return;
  FAlign = value;
  Changed(TControlProperty::Other);
}

void TControl::SetFont(const TFont& font) {
  if (font == FFont) return;
  FFont = font;
  Changed(TControlProperty::Other);
}

void TControl::SetParent(TControl* parent) {
  if (parent == FParent) return;
  // Climbing from the new parent meets this control if it is that parent or one of its ancestors.
  // Such a loop could make Color() recurse without end, so the throw comes before any link is
  // touched.
  for (TControl* up = parent; up != nullptr; up = up->FParent)
    if (up == this)
      throw EPropertyError("'" + Name() + "' cannot be placed inside itself or its own child");
  TColor before = Color();
  if (FParent != nullptr) std::erase(FParent->FControls, this);
  FParent = parent;
  if (FParent != nullptr) FParent->FControls.push_back(this);
  if (Color() != before) ColorChanged();
}

void TControl::Repaint() {
  if (FObserver != nullptr) FObserver->RepaintControl(*this);
}

void TControl::SetProperty(const std::string& name, const TPropertyValue& value) {
  if (SameText(name, "Left")) {
    SetLeft(IntProperty(name, value));
  } else if (SameText(name, "Top")) {
    SetTop(IntProperty(name, value));
  } else if (SameText(name, "Width")) {
    SetWidth(IntProperty(name, value));
  } else if (SameText(name, "Height")) {
    SetHeight(IntProperty(name, value));
  } else if (SameText(name, "Caption")) {
    SetCaption(value.AsString(name));
  } else if (SameText(name, "Enabled")) {
    SetEnabled(value.AsBoolean(name));
  } else if (SameText(name, "Visible")) {
    SetVisible(value.AsBoolean(name));
  } else if (SameText(name, "Color")) {
    SetColor(ColorProperty(name, value));
  } else if (SameText(name, "ParentColor")) {
    SetParentColor(value.AsBoolean(name));
  } else if (SameText(name, "Align")) {
    SetAlign(EnumProperty(name, value, kAlignNames));
  } else if (SameText(name, "TabOrder")) {
    SetTabOrder(IntProperty(name, value));
  } else if (SameText(name.substr(0, 5), "Font.")) {
    // The font is edited as a copy, so an exception on the way leaves FFont as it was.
    TFont font = FFont;
    if (!FontProperty(font, std::string_view(name).substr(5), name, value)) {
      TComponent::SetProperty(name, value);
    }
    SetFont(font);
  } else {
    TComponent::SetProperty(name, value);
  }
}
