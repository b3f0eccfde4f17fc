/*
 * Builds the settings page and binds each control to one field of DrawingOptions. The constructor
 * runs the Build methods from top to bottom. They store the widget pointers in members, which Show
 * fills and Collect reads back. Groups of check boxes that stand for one choice react to clicks
 * through AddChoiceBox, and they share the showing_ flag so that checking boxes from code runs
 * none of that reaction. Each colour number 1..kColourCount has three edits and a swatch. The
 * swatch follows the edits when they lose the focus, when a preset button is clicked, or when the
 * colour dialog reached through chooseColor returns a colour.
 */
#include "app/gui/OptionPage.h"

#include <algorithm>
#include <optional>
#include <utility>

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/DrawingChanges.h"
#include "app/gui/Labels.h"
#include "app/gui/UiFont.h"
#include "support/Numbers.h"

namespace morvane {
namespace {

// Converts a UTF-16 literal or a std::u16string to QString, for both the captions and the option
// values.
QString Q(const char16_t* s) { return QString::fromUtf16(s); }
QString Q(const std::u16string& s) { return QString::fromStdU16String(s); }

// Colour number n as the two digits of the widget names ("colourRed01", "colourSwatch10").
QString Two(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

// Property of every edit: the most characters that can be typed into it.
constexpr const char* kTypingLimit = "typingLimit";

// One space-separated head per pen column, handed to ColumnHeadLabel together with the eight width
// edits it stands over.
constexpr const char16_t* kPenHeads = u"線色１ 線色２ 線色３ 線色４ 線色５ 線色６ 線色７ 線色８";
// The screen grid has ten heads: the eight line colours, then gray and the background colour.
constexpr const char16_t* kScreenColourHeads =
    u"線色１ 線色２ 線色３ 線色４ 線色５ 線色６ 線色７ 線色８ グレー 背景色";
// The printer grid has nine heads: the same as the screen grid but without a background colour.
constexpr const char16_t* kPrinterColourHeads =
    u"線色１ 線色２ 線色３ 線色４ 線色５ 線色６ 線色７ 線色８ グレー";
// The swatch caption before any refresh; FillSwatch clears the text, so the grid sets this caption
// again right after filling.
constexpr const char16_t* kSwatchDesignCaption = u"      ";  // six spaces
// Shown on a swatch whose three edits do not parse as a colour, over the palette's button face.
constexpr const char16_t* kSwatchInvalidCaption = u" ----";

// A horizontal row with 4-pixel spacing and an optional leading gap; Row(22) indents a control
// under the choice boxes above it.
QHBoxLayout* Row(int indent = 0) {
    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    if (indent) row->addSpacing(indent);
    return row;
}

}  // namespace

// The Build calls run in page order, each group followed by a sunken line, and they must all
// finish before Show or Collect touch the member pointers.
OptionPage::OptionPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("OptionPage"));
    setFont(UiFont(13));
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(8, 4, 8, 4);
    page->setSpacing(1);
    BuildTheme(page);
    page->addWidget(Separator());
    BuildMemoAndPaper(page);
    page->addWidget(Separator());
    BuildFlags(page);
    page->addWidget(Separator());
    BuildScreenColours(page);
    page->addWidget(Separator());
    BuildPrinterColours(page);
    page->addWidget(Separator());
    BuildDrawOrder(page);
    page->addWidget(Separator());
    BuildTextBackground(page);
    // The stretch takes up whatever is left of kHeight below the last group, so the groups stay
    // packed at the top.
    page->addStretch(1);
    // The page keeps its design width; it grows taller only if a font needs it.
    setFixedSize(kWidth, std::max(kHeight, page->sizeHint().height()));
}

// ---- Building -------------------------------------------------------------------

QCheckBox* OptionPage::AddCheck(const QString& name, const QString& caption) {
    // The box is one pixel shorter than the edits, so that rows of boxes and rows of edits fit the
    // same line pitch.
    auto* box = new QCheckBox(caption, this);
    box->setObjectName(name);
    box->setFixedHeight(RowHeight() - 1);
    return box;
}

// A box of a choice: checking it makes the choice its value, which unchecks
// the other boxes of the choice (the box changed last wins).
template <class Value>
QCheckBox* OptionPage::AddChoiceBox(ChoiceBoxes<Value>& choice, Value value, const QString& name,
                                    const QString& caption) {
    // The choice is captured by reference; it is a member, so it lives as long as the box. The
    // value is captured by copy.
    QCheckBox* box = AddCheck(name, caption);
    choice.boxes.append({box, value});
    connect(box, &QCheckBox::toggled, this, [this, &choice, value](bool checked) {
        // Show and ShowChoice set showing_ while they check boxes, so those toggles return here
        // without applying the rule.
        if (showing_) return;
        // This runs after the toggle, so now is the first box that is checked at this moment.
        // SetChoiceBox works out the value from now, this box's value and whether it was checked
        // or unchecked.
        Value now = CollectChoice(choice);
        SetChoiceBox(now, value, checked);
        // This writes the result back to every box of the choice, leaving only the box of the
        // resulting value checked.
        ShowChoice(choice, now);
    });
    return box;
}

// The value of the first checked box (only one is, outside a click).
template <class Value>
Value OptionPage::CollectChoice(const ChoiceBoxes<Value>& choice) const {
    // Boxes are scanned in the order they were added, so the first checked box wins. Value::Keep
    // comes back when none is checked.
    for (const auto& [box, value] : choice.boxes)
        if (box->isChecked()) return value;
    // No box stands for Keep, so ShowChoice with Keep leaves every box of the choice unchecked.
    return Value::Keep;
}

template <class Value>
void OptionPage::ShowChoice(const ChoiceBoxes<Value>& choice, Value value) {
    // setChecked emits toggled, and the guard makes the AddChoiceBox handler ignore it. Restoring
    // the previous flag instead of false keeps Show's own true in place when Show calls this.
    const bool wasShowing = std::exchange(showing_, true);  // unchecking a box needs no rule of its own
    for (const auto& [box, boxValue] : choice.boxes) box->setChecked(boxValue == value);
    showing_ = wasShowing;
}

// `direct`: numbers typed half-width, without the input method.
QLineEdit* OptionPage::AddEdit(const QString& name, int maxLength, bool direct) {
    auto* edit = new QLineEdit(this);
    edit->setObjectName(name);
    edit->setMaxLength(maxLength);
    // Stores the typing limit apart from maxLength, because ShowText widens maxLength and needs
    // the limit back.
    edit->setProperty(kTypingLimit, maxLength);
    // A longer value from the settings file widens the edit to show it; once
    // the user edits, the typing limit comes back as the text shrinks.
    connect(edit, &QLineEdit::textEdited, edit, [edit, maxLength](const QString& text) {
        // Example: the limit is 2 and "500" was shown, so maxLength is 3. The user deletes to
        // "50", and maxLength becomes max(2,2)=2, so no third digit can be typed again.
        edit->setMaxLength(std::max(maxLength, static_cast<int>(text.size())));
    });
    edit->setFixedHeight(RowHeight());
    if (direct) {
        // Direct edits take digits only: the input method is off, and the edit is one grid column
        // wide with centred text.
        edit->setAttribute(Qt::WA_InputMethodEnabled, false);
        edit->setAlignment(Qt::AlignCenter);
        edit->setFixedWidth(CellWidth());
    }
    return edit;
}

// A sunken horizontal line placed between the groups of the page.
QWidget* OptionPage::Separator() {
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// One column of the colour and width grids: wide enough for its head "線色１".
int OptionPage::CellWidth() const { return fontMetrics().horizontalAdvance(Q(u"線色１")) + 4; }

// The column of the row heads "赤", "緑", "青", kept in the width rows too so
// that all grids line up.
int OptionPage::RowHeadWidth() const { return fontMetrics().horizontalAdvance(Q(u"赤")) + 4; }

// Rows are as tall as a line of the font and no taller: the page holds 30 of them.
int OptionPage::RowHeight() const { return fontMetrics().height() + 3; }

// The theme list is left empty here; ThemeList() gives it out to be filled and read elsewhere.
void OptionPage::BuildTheme(QVBoxLayout* page) {
    auto* row = Row();
    auto* caption = new QLabel(Q(u"画面スタイル："), this);
    caption->setObjectName(QStringLiteral("themeCaption"));
    themeList_ = new QComboBox(this);
    themeList_->setObjectName(QStringLiteral("themeList"));
    themeList_->setMinimumWidth(200);
    auto* note = new QLabel(Q(u"※次回起動時に有効"), this);
    note->setObjectName(QStringLiteral("themeNote"));
    row->addWidget(caption);
    row->addWidget(themeList_);
    row->addWidget(note);
    row->addStretch(1);
    page->addLayout(row);
}

void OptionPage::BuildMemoAndPaper(QVBoxLayout* page) {
    // The rows hold references to the member pointers, so assigning m.box and m.edit in the loop
    // sets the members themselves.
    struct MemoRow {
        const char* name;
        const char16_t* caption;
        QCheckBox*& box;
        QLineEdit*& edit;
    };
    for (const MemoRow& m : {MemoRow{"memoUpper", u"メモ上段文字を変更する：", memoUpperBox_, memoUpperEdit_},
                             MemoRow{"memoLower", u"メモ下段文字を変更する：", memoLowerBox_, memoLowerEdit_}}) {
        auto* row = Row();
        m.box = AddCheck(QLatin1String(m.name) + QStringLiteral("Box"), Q(m.caption));
        // Memo edits allow 32 characters and keep the input method, unlike the direct number
        // edits.
        m.edit = AddEdit(QLatin1String(m.name) + QStringLiteral("Edit"), 32, false);
        row->addWidget(m.box);
        row->addWidget(m.edit, 1);
        page->addLayout(row);
    }
    auto* row = Row();
    paperSizeBox_ = AddCheck(QStringLiteral("paperSizeBox"), Q(u"用紙サイズを変更する："));
    row->addWidget(paperSizeBox_);
    paperSizeList_ = new QComboBox(this);
    paperSizeList_->setObjectName(QStringLiteral("paperSizeList"));
    // Items are added in the order of kPaperSizeItems, so the index read by Collect and set by
    // Show is an index into that list.
    for (const char16_t* item : kPaperSizeItems) paperSizeList_->addItem(Q(item));
    row->addWidget(paperSizeList_);
    row->addStretch(1);
    utf16StringsBox_ = AddCheck(QStringLiteral("utf16StringsBox"), Q(u"Unicode文字使用"));
    row->addWidget(utf16StringsBox_);
    page->addLayout(row);
}

void OptionPage::BuildFlags(QVBoxLayout* page) {
    // Each pair of rows shares one ChoiceBoxes, so its Off and On boxes act as a single choice.
    struct FlagRow {
        ChoiceBoxes<Choice>& choice;
        Choice value;
        const char* name;
        const char16_t* caption;
    };
    const FlagRow flags[] = {
        {lineWidths_, Choice::Off, "lineWidthsOffBox", u"「線幅を1/100mm単位とする」チェックをオフにする"},
        {lineWidths_, Choice::On, "lineWidthsOnBox", u"「線幅を1/100mm単位とする」チェックをオンにする"},
        {screenPointRadius_, Choice::Off, "screenPointRadiusOffBox",
         u"「実点を画面描画時の指定半径で描画」のチェックをオフにする"},
        {screenPointRadius_, Choice::On, "screenPointRadiusOnBox",
         u"「実点を画面描画時の指定半径で描画」のチェックをオンにする"},
        {printerPointRadius_, Choice::Off, "printerPointRadiusOffBox",
         u"「実点を指定半径(mm)でプリンタ出力」のチェックをオフにする"},
        {printerPointRadius_, Choice::On, "printerPointRadiusOnBox",
         u"「実点を指定半径(mm)でプリンタ出力」のチェックをオンにする"},
    };
    for (const FlagRow& f : flags)
        page->addWidget(AddChoiceBox(f.choice, f.value, QLatin1String(f.name), Q(f.caption)));
}

// The grid has the head in row 0, spanning count columns from column 1. Rows 1 to 3 hold the red,
// green and blue edits after their row heads in column 0, and row 4 holds the swatches. Colour
// numbers run from first to first+count-1.
QLayout* OptionPage::BuildColourGrid(int first, int count, const QString& headName, const QString& heads) {
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(3);
    grid->setVerticalSpacing(1);
    auto* head = new ColumnHeadLabel(heads, this);
    head->setObjectName(headName);
    grid->addWidget(head, 0, 1, 1, count);
    const std::pair<const char*, const char16_t*> rows[] = {
        {"colourRed", u"赤"}, {"colourGreen", u"緑"}, {"colourBlue", u"青"}};
    QList<QWidget*> columns;
    for (int row = 0; row < 3; ++row) {
        auto* rowHead = new QLabel(Q(rows[row].second), this);
        rowHead->setFixedWidth(RowHeadWidth());
        grid->addWidget(rowHead, row + 1, 0);
        for (int i = 0; i < count; ++i) {
            const int n = first + i;
            // Four characters at most per component. The names carry the two-digit number, e.g.
            // colourGreen03 for colour 3.
            QLineEdit* edit = AddEdit(QLatin1String(rows[row].first) + Two(n), 4, true);
            (row == 0 ? colourEdits_[n].red : row == 1 ? colourEdits_[n].green : colourEdits_[n].blue) = edit;
            // eventFilter reads this tag to find the colour number of the edit that lost the
            // focus.
            edit->setProperty("tag", n);
            edit->installEventFilter(this);  // the swatch follows when the edit loses the focus
            grid->addWidget(edit, row + 1, i + 1);
            // Only the red edits are collected; they give the head label the x-positions of the
            // columns.
            if (row == 0) columns << edit;
        }
    }
    for (int i = 0; i < count; ++i) {
        const int n = first + i;
        auto* swatch = new ClickLabel(Q(kSwatchDesignCaption), this);
        swatch->setObjectName(QStringLiteral("colourSwatch") + Two(n));
        swatch->setProperty("tag", n);
        swatch->setFixedSize(CellWidth(), 16);
        swatch->setAlignment(Qt::AlignCenter);
        swatch->setAutoFillBackground(true);
        swatch->setFrameShape(QFrame::Box);
        swatch->setCursor(Qt::PointingHandCursor);
        // Tab reaches the swatches after the blue row, Enter or Space opens the
        // colour dialog.
        swatch->setFocusPolicy(Qt::StrongFocus);
        swatches_[n] = swatch;
        // Black until the first refresh. FillSwatch clears the text, so the next line puts the
        // design caption back.
        FillSwatch(n, Qt::black);
        swatch->setText(Q(kSwatchDesignCaption));
        // n is captured by copy, so each swatch opens the dialog for its own colour number.
        connect(swatch, &ClickLabel::clicked, this, [this, n] { EditSwatchColour(n); });
        grid->addWidget(swatch, 4, i + 1);
    }
    head->setColumns(columns);
    // The stretch column after the last cell keeps the fixed-width cells packed to the left.
    grid->setColumnStretch(count + 1, 1);
    return grid;
}

// One row of pen widths under their head, with edits named namePrefix plus the pen number from 1
// and two typed characters each.
QLayout* OptionPage::BuildWidthRow(const QString& namePrefix, const QString& headName,
                                   std::array<QLineEdit*, kPenCount>& edits) {
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(3);
    grid->setVerticalSpacing(1);
    auto* head = new ColumnHeadLabel(Q(kPenHeads), this);
    head->setObjectName(headName);
    grid->addWidget(head, 0, 1, 1, 8);
    auto* rowHead = new QLabel(this);  // empty, keeps the columns under those of the colours
    rowHead->setFixedWidth(RowHeadWidth());
    grid->addWidget(rowHead, 1, 0);
    QList<QWidget*> columns;
    for (int pen = 1; pen <= kPenCount; ++pen) {
        // A two-character limit; longer values from the settings file still show through ShowText.
        QLineEdit* edit = AddEdit(namePrefix + QString::number(pen), 2, true);
        edits[pen - 1] = edit;
        grid->addWidget(edit, 1, pen);
        columns << edit;
    }
    head->setColumns(columns);
    grid->setColumnStretch(9, 1);
    return grid;
}

void OptionPage::BuildScreenColours(QVBoxLayout* page) {
    auto* row = Row();
    screenColoursBox_ = AddCheck(QStringLiteral("screenColoursBox"), Q(u"［画面要素］の線色を変更する"));
    row->addWidget(screenColoursBox_);
    row->addStretch(1);
    const std::tuple<const char*, const char16_t*, ColourPreset> presets[] = {
        {"screenWhitePreset", u"背景白", ColourPreset::ScreenWhite},
        {"screenBlackPreset", u"背景黒", ColourPreset::ScreenBlack},
        {"screenGreenPreset", u"背景緑", ColourPreset::ScreenGreen},
    };
    for (const auto& [name, caption, preset] : presets) {
        auto* button = new QPushButton(Q(caption), this);
        button->setObjectName(QLatin1String(name));
        button->setFixedHeight(RowHeight());
        // The preset is captured by copy. Screen presets fill colour numbers 1 to
        // kScreenColourCount only.
        connect(button, &QPushButton::clicked, this, [this, p = preset] { FillPreset(p, 1, kScreenColourCount); });
        row->addWidget(button);
    }
    page->addLayout(row);
    page->addLayout(BuildColourGrid(1, kScreenColourCount, QStringLiteral("screenColourHeads"), Q(kScreenColourHeads)));
    page->addSpacing(4);
    screenWidthsBox_ = AddCheck(QStringLiteral("screenPenWidthsBox"), Q(u"［画面要素］の線幅値を変更する"));
    page->addWidget(screenWidthsBox_);
    page->addLayout(BuildWidthRow(QStringLiteral("screenPenWidth"), QStringLiteral("screenPenWidthHeads"),
                                  screenWidthEdits_));
}

void OptionPage::BuildPrinterColours(QVBoxLayout* page) {
    auto* row = Row();
    printerColoursBox_ = AddCheck(QStringLiteral("printerColoursBox"), Q(u"［プリンタ出力要素］の線色を変更する"));
    row->addWidget(printerColoursBox_);
    row->addStretch(1);
    auto* button = new QPushButton(Q(u"背景白"), this);
    button->setObjectName(QStringLiteral("printerWhitePreset"));
    button->setFixedHeight(RowHeight());
    connect(button, &QPushButton::clicked, this,
            [this] { FillPreset(ColourPreset::PrinterWhite, kFirstPrinterColour, kColourCount); });
    row->addWidget(button);
    page->addLayout(row);
    // The printer grid holds kColourCount - kScreenColourCount colour numbers, starting at
    // kFirstPrinterColour.
    page->addLayout(BuildColourGrid(kFirstPrinterColour, kColourCount - kScreenColourCount,
                                    QStringLiteral("printerColourHeads"), Q(kPrinterColourHeads)));
    page->addSpacing(4);
    printerWidthsBox_ = AddCheck(QStringLiteral("printerPenWidthsBox"), Q(u"［プリンタ出力要素］の線幅値を変更する"));
    page->addWidget(printerWidthsBox_);
    page->addLayout(BuildWidthRow(QStringLiteral("printerPenWidth"), QStringLiteral("printerPenWidthHeads"),
                                  printerWidthEdits_));
}

void OptionPage::BuildDrawOrder(QVBoxLayout* page) {
    page->addWidget(AddChoiceBox(imagesFirst_, Choice::Off, QStringLiteral("imagesFirstOffBox"),
                                 Q(u"「画像・ソリッドを最初に描画」のチェックをオフにする")));
    page->addWidget(AddChoiceBox(imagesFirst_, Choice::On, QStringLiteral("imagesFirstOnBox"),
                                 Q(u"「画像・ソリッドを最初に描画」のチェックをオンにする")));
    // The variant list sits under the images-first boxes, but its index is collected on its own,
    // whichever box is checked.
    auto* row = Row(22);
    imagesFirstVariantList_ = new QComboBox(this);
    imagesFirstVariantList_->setObjectName(QStringLiteral("imagesFirstVariantList"));
    imagesFirstVariantList_->addItems({Q(u"「ソリッドを先に描画」オフ"), Q(u"「ソリッドを先に描画」オン")});
    row->addWidget(imagesFirstVariantList_);
    row->addStretch(1);
    page->addLayout(row);
    page->addWidget(AddChoiceBox(textsLast_, Choice::Off, QStringLiteral("textsLastOffBox"),
                                 Q(u"「文字(寸法・ブロック)を最後に描画」のチェックをオフにする")));
    page->addWidget(AddChoiceBox(textsLast_, Choice::On, QStringLiteral("textsLastOnBox"),
                                 Q(u"「文字(寸法・ブロック)を最後に描画」のチェックをオンにする")));
}

// Three boxes form one choice of TextBackground, and the margin edit below belongs to it.
void OptionPage::BuildTextBackground(QVBoxLayout* page) {
    page->addWidget(AddChoiceBox(textBackground_, TextBackground::Off, QStringLiteral("textBackgroundOffBox"),
                                 Q(u"「文字の輪郭/文字列範囲を背景色で描画」チェックをオフにする")));
    page->addWidget(AddChoiceBox(textBackground_, TextBackground::Outline, QStringLiteral("textBackgroundOutlineBox"),
                                 Q(u"「文字の輪郭を背景色で描画」のチェックをオンにする")));
    page->addWidget(AddChoiceBox(textBackground_, TextBackground::StringRange,
                                 QStringLiteral("textBackgroundRangeBox"),
                                 Q(u"「文字列範囲を背景色で描画」のチェックをオンにする")));
    auto* row = Row(22);
    auto* caption = new QLabel(Q(u"範囲増寸法(-1～10mm)："), this);
    caption->setObjectName(QStringLiteral("marginCaption"));
    marginEdit_ = AddEdit(QStringLiteral("marginEdit"), 6, true);
    // Sized to show "-0.000", six characters, matching the typing limit of six.
    marginEdit_->setFixedWidth(fontMetrics().horizontalAdvance(QStringLiteral("-0.000")) + 16);
    row->addWidget(caption);
    row->addWidget(marginEdit_);
    row->addStretch(1);
    page->addLayout(row);
}

// ---- Values -----------------------------------------------------------------------

ColourTexts OptionPage::ColourOf(int n) const {
    // Returns the raw texts of the three edits; parsing is left to ParseColour.
    const ColourEdits& e = colourEdits_[n];
    return {e.red->text().toStdU16String(), e.green->text().toStdU16String(), e.blue->text().toStdU16String()};
}

// Reads every widget as it stands. Choices come through CollectChoice, and a list that Show left
// without a selection gives index -1.
DrawingOptions OptionPage::Collect() const {
    auto text = [](const QLineEdit* edit) { return edit->text().toStdU16String(); };
    DrawingOptions o;
    o.memoUpper = {memoUpperBox_->isChecked(), text(memoUpperEdit_)};
    o.memoLower = {memoLowerBox_->isChecked(), text(memoLowerEdit_)};
    o.changePaperSize = paperSizeBox_->isChecked();
    o.paperSizeIndex = paperSizeList_->currentIndex();
    o.lineWidthsIn100thMm = CollectChoice(lineWidths_);
    o.screenPointRadius = CollectChoice(screenPointRadius_);
    o.printerPointRadius = CollectChoice(printerPointRadius_);
    o.screenPenWidths.change = screenWidthsBox_->isChecked();
    o.printerPenWidths.change = printerWidthsBox_->isChecked();
    for (int i = 0; i < kPenCount; ++i) {
        o.screenPenWidths.texts[i] = text(screenWidthEdits_[i]);
        o.printerPenWidths.texts[i] = text(printerWidthEdits_[i]);
    }
    o.imagesAndSolidsFirst = CollectChoice(imagesFirst_);
    o.imagesFirstVariant = imagesFirstVariantList_->currentIndex();
    o.textsLast = CollectChoice(textsLast_);
    o.textBackground = CollectChoice(textBackground_);
    o.textBackgroundMargin = text(marginEdit_);
    o.changeScreenColours = screenColoursBox_->isChecked();
    o.changePrinterColours = printerColoursBox_->isChecked();
    // Colours are copied by colour number, from 1 through kColourCount.
    for (int n = 1; n <= kColourCount; ++n) o.Colour(n) = ColourOf(n);
    o.utf16Strings = utf16StringsBox_->isChecked();
    return o;
}

// The length limit is for typing: a longer value from the settings file
// ("500" where two digits can be typed) stands as it is. setText would cut
// it, and the cut value would be applied and saved.
void OptionPage::ShowText(QLineEdit* edit, const std::u16string& value) {
    // Example: the limit is 2 and the value is "500", so maxLength becomes max(2,3)=3 before
    // setText, and all three digits stay.
    const QString text = Q(value);
    edit->setMaxLength(std::max(edit->property(kTypingLimit).toInt(), static_cast<int>(text.size())));
    edit->setText(text);
}

void OptionPage::ShowColour(int n, const ColourTexts& texts) {
    ShowText(colourEdits_[n].red, texts.red);
    ShowText(colourEdits_[n].green, texts.green);
    ShowText(colourEdits_[n].blue, texts.blue);
}

// showing_ stays true throughout, so no choice box reacts while the values are set.
void OptionPage::Show(const DrawingOptions& o) {
    showing_ = true;
    memoUpperBox_->setChecked(o.memoUpper.change);
    ShowText(memoUpperEdit_, o.memoUpper.text);
    memoLowerBox_->setChecked(o.memoLower.change);
    ShowText(memoLowerEdit_, o.memoLower.text);
    paperSizeBox_->setChecked(o.changePaperSize);
    auto showIndex = [](QComboBox* list, int32_t index) {
        // An index outside the list clears the selection (-1) instead of picking an item.
        list->setCurrentIndex(index >= 0 && index < list->count() ? index : -1);
    };
    showIndex(paperSizeList_, o.paperSizeIndex);
    ShowChoice(lineWidths_, o.lineWidthsIn100thMm);
    ShowChoice(screenPointRadius_, o.screenPointRadius);
    ShowChoice(printerPointRadius_, o.printerPointRadius);
    screenWidthsBox_->setChecked(o.screenPenWidths.change);
    printerWidthsBox_->setChecked(o.printerPenWidths.change);
    for (int i = 0; i < kPenCount; ++i) {
        ShowText(screenWidthEdits_[i], o.screenPenWidths.texts[i]);
        ShowText(printerWidthEdits_[i], o.printerPenWidths.texts[i]);
    }
    ShowChoice(imagesFirst_, o.imagesAndSolidsFirst);
    showIndex(imagesFirstVariantList_, o.imagesFirstVariant);
    ShowChoice(textsLast_, o.textsLast);
    ShowChoice(textBackground_, o.textBackground);
    ShowText(marginEdit_, o.textBackgroundMargin);
    screenColoursBox_->setChecked(o.changeScreenColours);
    printerColoursBox_->setChecked(o.changePrinterColours);
    // Only the edits change here; the swatches keep their old colours until RefreshSwatch or
    // RefreshAllSwatches runs.
    for (int n = 1; n <= kColourCount; ++n) ShowColour(n, o.Colour(n));
    utf16StringsBox_->setChecked(o.utf16Strings);
    showing_ = false;
}

// ---- Reactions ----------------------------------------------------------------------

bool OptionPage::eventFilter(QObject* watched, QEvent* event) {
    // Only the colour edits have this filter installed. The tag range check skips any object
    // without a colour number, since toInt gives 0 for a missing property.
    if (event->type() == QEvent::FocusOut) {
        const int n = watched->property("tag").toInt();
        if (n >= 1 && n <= kColourCount) RefreshSwatch(n);
    }
    // The base result is returned, so the focus-out event still reaches the edit.
    return QWidget::eventFilter(watched, event);
}

void OptionPage::RefreshSwatch(int n) {
    // ParseColour returns an empty optional when a component is not valid, and then the swatch is
    // marked invalid.
    if (const std::optional<int32_t> colour = ParseColour(ColourOf(n))) {
        const Rgb c = ColorToRgb(*colour);
        FillSwatch(n, QColor(c.r, c.g, c.b));
    } else {
        MarkSwatchInvalid(n);
    }
}

void OptionPage::RefreshAllSwatches() {
    for (int n = 1; n <= kColourCount; ++n) RefreshSwatch(n);
}

void OptionPage::FillSwatch(int n, const QColor& colour) {
    ClickLabel* swatch = swatches_[n];
    // Only the Window colour changes; autoFillBackground, set when the grid was built, makes the
    // label paint it.
    QPalette pal = swatch->palette();
    pal.setColor(QPalette::Window, colour);
    swatch->setPalette(pal);
    swatch->setBackgroundRole(QPalette::Window);
    swatch->setText(QString());
}

// The button face of the current palette, so that it follows the theme.
void OptionPage::MarkSwatchInvalid(int n) {
    ClickLabel* swatch = swatches_[n];
    // A default palette drops the colour FillSwatch set, so the swatch shows the theme's button
    // face.
    swatch->setPalette(QPalette());
    swatch->setBackgroundRole(QPalette::Button);
    swatch->setForegroundRole(QPalette::ButtonText);
    swatch->setText(Q(kSwatchInvalidCaption));
}

void OptionPage::EditSwatchColour(int n) {
    ClickLabel* swatch = swatches_[n];
    // The dialog starts from the colour the swatch shows; an invalid swatch reads its button
    // colour instead.
    const QColor current = swatch->palette().color(swatch->backgroundRole());
    int32_t colour = RgbToColor(current.red(), current.green(), current.blue());
    // Without a dialog, or when it is cancelled, nothing changes.
    if (!chooseColor || !chooseColor(colour)) return;
    const Rgb c = ColorToRgb(colour);
    FillSwatch(n, QColor(c.r, c.g, c.b));
    // setText from code does not emit textEdited, so the widened-limit handler of AddEdit does not
    // run here.
    colourEdits_[n].red->setText(QString::number(c.r));
    colourEdits_[n].green->setText(QString::number(c.g));
    colourEdits_[n].blue->setText(QString::number(c.b));
}

void OptionPage::FillPreset(ColourPreset preset, int first, int last) {
    // A fresh DrawingOptions gets the preset, and only numbers first through last are copied to
    // the edits, each followed by a refresh of its swatch.
    DrawingOptions o;
    FillColourPreset(o, preset);
    for (int n = first; n <= last; ++n) {
        colourEdits_[n].red->setText(Q(o.Colour(n).red));
        colourEdits_[n].green->setText(Q(o.Colour(n).green));
        colourEdits_[n].blue->setText(Q(o.Colour(n).blue));
        RefreshSwatch(n);
    }
}

}  // namespace morvane
