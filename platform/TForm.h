// A top-level window: caption, client size, border, colour, close request and keys.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/TControl.h"

enum class TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum class TBorderIcon { biSystemMenu, biMinimize, biMaximize, biHelp };

class TForm : public TControl {
 public:
  TForm();
  ~TForm() override;

  int ClientWidth() const { return Width() - FNonClientWidth; }
  int ClientHeight() const { return Height() - FNonClientHeight; }
  void SetClientWidth(int value);
  void SetClientHeight(int value);
  // Frame and title bar; 0 headless. A realisation sets them so Height keeps its meaning.
  void SetNonClientSize(int width, int height);

  TFormBorderStyle BorderStyle() const { return FBorderStyle; }
  const std::vector<TBorderIcon>& BorderIcons() const { return FBorderIcons; }
  bool HasBorderIcon(TBorderIcon icon) const;

  // Paints the whole window at once when realised.
  void Refresh();
  // The close request (close box, exit button): marks the window closed and notifies.
  void Close();
  bool Closed() const { return FClosed; }
  std::vector<std::function<void(TForm&)>> OnClose;

  // A key pressed with `focused` having the focus: Esc presses the enabled Cancel button, Enter
  // the focused button or else the enabled Default button. Returns true when the key was used.
  // Subclasses add their keys.
  virtual bool KeyDown(uint16_t& key, TControl* focused);

  // + ClientWidth, ClientHeight, BorderStyle, BorderIcons, Position, PixelsPerInch, TextHeight.
  void SetProperty(const std::string& name, const TPropertyValue& value) override;

 private:
  int FNonClientWidth = 0, FNonClientHeight = 0;
  TFormBorderStyle FBorderStyle = TFormBorderStyle::bsSizeable;
  std::vector<TBorderIcon> FBorderIcons{TBorderIcon::biSystemMenu, TBorderIcon::biMinimize,
                                        TBorderIcon::biMaximize};
  bool FClosed = false;
};

constexpr uint16_t VK_ESCAPE = 27;
constexpr uint16_t VK_RETURN = 13;
constexpr uint16_t VK_F2 = 113;
