// The settings page: every option of DrawingOptions, laid out on a
// 512-pixel-wide page that scrolls. Each widget is bound to its field: the
// page shows and collects DrawingOptions and runs the controls that react at
// once (colour swatches, presets, colour dialog, boxes that stand for one
// choice); the rules themselves are the application core's.
#pragma once

#include <QList>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>

#include "app/DrawingOptions.h"
#include "app/OptionRules.h"

class QBoxLayout;
class QCheckBox;
class QComboBox;
class QLayout;
class QLineEdit;
class QVBoxLayout;

namespace morvane {

class ClickLabel;

class OptionPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 512;
    static constexpr int kHeight = 880;
    static constexpr int kColourCount = kColourNumberCount;

    explicit OptionPage(QWidget* parent = nullptr);

    DrawingOptions Collect() const;
    // Shows `options` as they stand; the swatches are not refreshed.
    void Show(const DrawingOptions& options);

    // Refreshes swatch n (1..19) from its three edits: the colour when all
    // three components are valid, else the button face with " ----".
    void RefreshSwatch(int n);
    void RefreshAllSwatches();

    // The colour dialog: starts at the colour given, false when cancelled.
    std::function<bool(int32_t&)> chooseColor;

    QComboBox* ThemeList() const { return themeList_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The boxes of one choice and the value each stands for; at most one is checked.
    template <class Value>
    struct ChoiceBoxes {
        QList<std::pair<QCheckBox*, Value>> boxes;
    };
    // The three edits of one colour number.
    struct ColourEdits {
        QLineEdit* red = nullptr;
        QLineEdit* green = nullptr;
        QLineEdit* blue = nullptr;
    };

    void BuildTheme(QVBoxLayout* page);
    void BuildMemoAndPaper(QVBoxLayout* page);
    void BuildFlags(QVBoxLayout* page);
    void BuildScreenColours(QVBoxLayout* page);
    void BuildPrinterColours(QVBoxLayout* page);
    void BuildDrawOrder(QVBoxLayout* page);
    void BuildTextBackground(QVBoxLayout* page);
    QLayout* BuildColourGrid(int first, int count, const QString& headName, const QString& heads);
    QLayout* BuildWidthRow(const QString& namePrefix, const QString& headName,
                           std::array<QLineEdit*, kPenCount>& edits);

    QCheckBox* AddCheck(const QString& name, const QString& caption);
    QLineEdit* AddEdit(const QString& name, int maxLength, bool direct);
    template <class Value>
    QCheckBox* AddChoiceBox(ChoiceBoxes<Value>& choice, Value value, const QString& name, const QString& caption);
    template <class Value>
    Value CollectChoice(const ChoiceBoxes<Value>& choice) const;
    template <class Value>
    void ShowChoice(const ChoiceBoxes<Value>& choice, Value value);
    void ShowText(QLineEdit* edit, const std::u16string& text);
    QWidget* Separator();
    int CellWidth() const;
    int RowHeadWidth() const;
    int RowHeight() const;

    void EditSwatchColour(int n);
    void FillPreset(ColourPreset preset, int first, int last);
    void FillSwatch(int n, const QColor& colour);
    void MarkSwatchInvalid(int n);
    ColourTexts ColourOf(int n) const;
    void ShowColour(int n, const ColourTexts& texts);

    QComboBox* themeList_ = nullptr;
    QCheckBox* memoUpperBox_ = nullptr;
    QLineEdit* memoUpperEdit_ = nullptr;
    QCheckBox* memoLowerBox_ = nullptr;
    QLineEdit* memoLowerEdit_ = nullptr;
    QCheckBox* paperSizeBox_ = nullptr;
    QComboBox* paperSizeList_ = nullptr;
    QCheckBox* utf16StringsBox_ = nullptr;
    ChoiceBoxes<Choice> lineWidths_, screenPointRadius_, printerPointRadius_, imagesFirst_, textsLast_;
    ChoiceBoxes<TextBackground> textBackground_;
    QComboBox* imagesFirstVariantList_ = nullptr;
    QLineEdit* marginEdit_ = nullptr;
    QCheckBox* screenWidthsBox_ = nullptr;
    QCheckBox* printerWidthsBox_ = nullptr;
    std::array<QLineEdit*, kPenCount> screenWidthEdits_ = {};
    std::array<QLineEdit*, kPenCount> printerWidthEdits_ = {};
    QCheckBox* screenColoursBox_ = nullptr;
    QCheckBox* printerColoursBox_ = nullptr;
    ColourEdits colourEdits_[kColourCount + 1];  // by colour number 1..19
    ClickLabel* swatches_[kColourCount + 1] = {};
    bool showing_ = false;
};

}  // namespace morvane
