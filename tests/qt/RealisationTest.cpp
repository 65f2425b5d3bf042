// The realisation of a small form: paced repaints that still end on the last state.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <chrono>

#include "platform/FormReader.h"
#include "platform/TBitBtn.h"
#include "platform/TForm.h"
#include "platform/TGauge.h"
#include "platform/TLabel.h"
#include "platform/qt/TQtForm.h"
#include "tests/qt/TModalAnswerer.h"

namespace {

// A small form driven by hand, so paint pacing can be counted without a real run.
class TStepForm : public TForm {
 public:
  TStepForm() {
    // The description creates the components, so it has to be read before the fields can be bound
    // by name.
    ReadComponentResource(*this, kDescription);
    BindComponent(lblStep, "lblStep");
    BindComponent(Gauge, "Gauge");
  }
  std::string ClassName() const override { return "TStepForm"; }

  // One step of a long pass, as the engine reports it.
  void Step(int step) {
    // Both values are set before the repaint, so a paint made at this step shows its gauge and its
    // caption together.
    Gauge->SetProgress(step);
    lblStep->SetCaption("step " + std::to_string(step));
    lblStep->Repaint();
  }

  TLabel* lblStep = nullptr;
  TGauge* Gauge = nullptr;

 private:
  // The object names here must match those bound in the constructor, and MaxValue equals kSteps,
  // so the last step fills the gauge.
  static constexpr const char* kDescription = R"(object StepForm: TStepForm
  BorderStyle = bsSingle
  ClientWidth = 200
  ClientHeight = 40
  object lblStep: TLabel
    Left = 4
    Top = 4
    Width = 150
    Height = 12
    Caption = 'step'
  end
  object Gauge: TGauge
    Left = 4
    Top = 20
    Width = 150
    Height = 12
    ForeColor = clNavy
    MaxValue = 1000
  end
end
)";
};

constexpr int kSteps = 1000;

class TPacingTest : public ::testing::Test {
 protected:
  TPacingTest() : FRealisation(TQtForm::Realise(FForm)) { FRealisation.Show(); }
  // Reads the widget's own text, not the form's caption, so it tells what has reached the screen
  // side.
  QString LabelShown() const {
    return static_cast<QLabel*>(FRealisation.WidgetOf(*FForm.lblStep))->text();
  }
  // Declared before FRealisation because members are built in this order and the realisation is
  // made from the form.
  TStepForm FForm;
  TQtForm& FRealisation;
};

}  // namespace

TEST_F(TPacingTest, ABurstPaintsOnceAndTheEventLoopShowsItsLastState) {
  // An hour cannot pass during the test, so the interval alone never lets a second paint through.
  FRealisation.SetPaintInterval(std::chrono::hours(1));
  const long before = FRealisation.PaintCount();
  for (int step = 1; step <= kSteps; ++step) FForm.Step(step);
  // If showing the form painted nothing yet, the first step may paint at once; otherwise that
  // earlier paint holds back all 1000.
  EXPECT_EQ(FRealisation.PaintCount() - before, before == 0 ? 1 : 0);

  QApplication::processEvents();
  EXPECT_EQ(LabelShown(), QString("step %1").arg(kSteps));
  const QImage picture = FRealisation.Render();
  // The gauge covers x 4 to 153 and y 20 to 31, so this point lies inside it; the mask drops the
  // alpha byte.
  EXPECT_EQ(picture.pixel(6, 26) & 0xFFFFFF, 0x000080u);  // the full gauge, in navy
}

TEST_F(TPacingTest, WithoutAnIntervalEveryRepaintPaints) {
  FRealisation.SetPaintInterval(std::chrono::microseconds(0));
  const long before = FRealisation.PaintCount();
  for (int step = 1; step <= 50; ++step) FForm.Step(step);
  EXPECT_EQ(FRealisation.PaintCount() - before, 50);
  EXPECT_EQ(LabelShown(), "step 50");  // painted means applied, without the event loop
}

TEST_F(TPacingTest, RepaintsComeNoOftenerThanTheInterval) {
  using namespace std::chrono;
  FRealisation.SetPaintInterval(milliseconds(2));
  const long before = FRealisation.PaintCount();
  const auto start = steady_clock::now();
  int step = 0;
  // At least 50 ms and two paints, however long the machine keeps this process waiting.
  while (
      (steady_clock::now() - start < milliseconds(50) || FRealisation.PaintCount() - before < 2) &&
      steady_clock::now() - start < seconds(60)) {
    // The remainder keeps the progress below MaxValue however long the loop runs: step 1000 sets
    // 0, step 1001 sets 1.
    FForm.Step(++step % kSteps);
  }
  const auto elapsed = duration_cast<milliseconds>(steady_clock::now() - start).count();
  const long paints = FRealisation.PaintCount() - before;
  EXPECT_GE(paints, 2);
  // One paint may come at the very start and one after each full 2 ms: 50 ms allow at most 26.
  EXPECT_LE(paints, elapsed / 2 + 1);
  // More steps than paints shows that some repaints were held back.
  EXPECT_GT(step, paints);
}

TEST(TQtEventErrors, AnErrorInAClickHandlerIsShownNotThrownIntoQt) {
  TStepForm form;
  auto* button = CreateComponent<TBitBtn>(&form);
  button->SetParent(&form);
  button->SetBounds(4, 4, 60, 20);
  button->OnClick = [](TComponent*) { throw std::runtime_error("no session for the run"); };
  TQtForm& realisation = TQtForm::Realise(form);
  realisation.Show();
  TModalAnswerer answerer;
  QString shown;
  // Queued before the click, since the box opens inside it and needs an answer for the click to
  // return.
  answerer.Push([&shown](QWidget& modal) {
    auto& box = dynamic_cast<QMessageBox&>(modal);
    shown = box.text();
    box.accept();
  });
  static_cast<QAbstractButton*>(realisation.WidgetOf(*button))->click();
  EXPECT_EQ(shown, "no session for the run");
}

TEST(TQtFormLifetime, TheRealisationGoesWithItsFormAndTheFormKeepsItsStateHeadless) {
  auto form = std::make_unique<TStepForm>();
  TQtForm& realisation = TQtForm::Realise(*form);
  EXPECT_EQ(&TQtForm::Realise(*form), &realisation);  // one per form
  realisation.Show();
  // QPointer turns null when its widget is destroyed, so the window's end can be checked without
  // touching freed memory.
  QPointer<QWidget> window = realisation.Window();
  form->Step(7);
  // From here on the realisation reference dangles and must not be used.
  form.reset();
  EXPECT_TRUE(window.isNull());
}
