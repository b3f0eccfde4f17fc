#include "app/gui/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "app/OptionRules.h"
#include "app/SettingsFile.h"
#include "app/gui/Labels.h"
#include "app/gui/OptionPage.h"
#include "app/gui/Themes.h"
#include "app/gui/UiFont.h"
#include "support/Encoding.h"
#include "support/Paths.h"
#include "support/Text.h"

namespace morvane {
namespace {

QString Q(const char16_t* s) { return QString::fromUtf16(s); }
QString Q(const std::u16string& s) { return QString::fromStdU16String(s); }
std::u16string U(const QString& s) { return s.toStdU16String(); }

constexpr int kSettingsPage = 0;
constexpr int kLogPage = 1;
constexpr int kIntakeHint = 0;
constexpr int kIntakeProgress = 1;

// Local files among the URLs of a drop, in the order given. The path is
// taken from the URL's bytes: toLocalFile() would turn a name that is no
// UTF-8 (Shift_JIS from an archive made on Windows) into one that names no file.
std::vector<std::u16string> LocalFiles(const QMimeData* mime) {
    std::vector<std::u16string> paths;
    if (!mime || !mime->hasUrls()) return paths;
    for (const QUrl& url : mime->urls()) {
        if (!url.isLocalFile()) continue;
#ifndef _WIN32
        if (url.host().isEmpty()) {
            const QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
            paths.push_back(NativeToStr(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size()))));
            continue;
        }
#endif
        paths.push_back(U(QDir::toNativeSeparators(url.toLocalFile())));
    }
    return paths;
}

}  // namespace

MainWindow::MainWindow(WindowSetup setup, QWidget* parent) : QMainWindow(parent), setup_(std::move(setup)) {
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(Q(kWindowCaption));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFont(UiFont(13));
    shell_ = std::make_unique<QtShell>(*this);

    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(6, 4, 6, 2);
    column->setSpacing(4);
    column->addWidget(BuildDestination());
    column->addWidget(BuildIntake());
    column->addWidget(BuildPages(), 1);
    setCentralWidget(central);
    BuildStatusBar();
    setMinimumSize(420, 360);
    // Enter clicks the push button in focus, as Space does. There is no
    // default button: Enter in an edit clicks nothing.
    for (QPushButton* button : findChildren<QPushButton*>()) button->setAutoDefault(true);

    optionPage_->chooseColor = [this](int32_t& colour) { return shell_->ChooseColor(colour); };
    qApp->installEventFilter(this);
    SetUpAtCreation();
}

MainWindow::~MainWindow() {
    // A window destroyed without being closed still frees its drawing.
    if (drawing_) DestroyDrawing();
}

void MainWindow::SetShell(std::unique_ptr<QtShell> shell) { shell_ = std::move(shell); }

std::u16string MainWindow::WorkingFolderPath() const {
    return workingFolder_ ? workingFolder_->Path() : std::u16string();
}

std::u16string MainWindow::FolderDialogStart(const std::u16string& start) const {
    return PathFolderExists(start) ? start : setup_.programFolder;
}

// ---- Layout -----------------------------------------------------------------------

QWidget* MainWindow::BuildDestination() {
    auto* group = new QGroupBox(Q(u"保存先(&F)"), this);
    group->setObjectName(QStringLiteral("destinationBox"));
    destinationBox_ = group;
    destinationGroup_ = new QButtonGroup(this);
    const std::pair<const char*, const char16_t*> buttons[kDestinationCount] = {
        {"destinationDesktop", u"デスクトップ"},
        {"destinationDocuments", u"マイドキュメント"},
        {"destinationSourceFolder", u"元ファイルのフォルダ"},
        {"destinationChosenFolder", u"指定フォルダ"},
        {"destinationAskEachRun", u"毎回指定"},
    };
    for (int i = 0; i < kDestinationCount; ++i) {
        QRadioButton*& button = destinationButtons_[i];
        button = new QRadioButton(Q(buttons[i].second), group);
        button->setObjectName(QLatin1String(buttons[i].first));
        destinationGroup_->addButton(button, i);
        connect(button, &QRadioButton::toggled, this, [this](bool checked) {
            if (checked) UpdateFolderEditEnabled();
        });
    }
    auto button = [this](Destination d) { return destinationButtons_[static_cast<int>(d)]; };
    button(Destination::Desktop)->setChecked(true);
    chosenFolderEdit_ = new QLineEdit(group);
    chosenFolderEdit_->setObjectName(QStringLiteral("chosenFolderEdit"));
    browseButton_ = new QPushButton(Q(u"参照"), group);
    browseButton_->setObjectName(QStringLiteral("browseButton"));
    connect(browseButton_, &QPushButton::clicked, this, &MainWindow::BrowseChosenFolder);
    lastAskedFolderLabel_ = new PathLabel(group);
    lastAskedFolderLabel_->setObjectName(QStringLiteral("lastAskedFolderLabel"));
    lastOpenedFolderLabel_ = new QLabel(group);
    lastOpenedFolderLabel_->setObjectName(QStringLiteral("lastOpenedFolderLabel"));
    lastOpenedFolderLabel_->hide();

    auto* grid = new QGridLayout(group);
    grid->setContentsMargins(8, 4, 8, 6);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(4);
    grid->addWidget(button(Destination::Desktop), 0, 0);
    grid->addWidget(button(Destination::Documents), 0, 1);
    grid->addWidget(button(Destination::SourceFolder), 0, 2, 1, 2);
    grid->addWidget(button(Destination::ChosenFolder), 1, 0);
    grid->addWidget(chosenFolderEdit_, 1, 1, 1, 2);
    grid->addWidget(browseButton_, 1, 3);
    grid->addWidget(button(Destination::AskEachRun), 2, 0);
    grid->addWidget(lastAskedFolderLabel_, 2, 1, 1, 3);
    grid->setColumnStretch(2, 1);
    UpdateFolderEditEnabled();
    return group;
}

QWidget* MainWindow::BuildIntake() {
    intake_ = new QStackedWidget(this);
    intake_->setObjectName(QStringLiteral("intake"));

    auto* hint = new QWidget(intake_);
    auto* hintColumn = new QVBoxLayout(hint);
    hintColumn->setContentsMargins(0, 0, 0, 0);
    hintColumn->setSpacing(2);
    auto* dropHint = new QLabel(Q(u"エクスプローラ等からドラッグ＆ドロップするか、または、"), hint);
    dropHint->setObjectName(QStringLiteral("dropHint"));
    auto* openLink = new ClickLabel(Q(u"ここをクリックして変換するファイルを選択して下さい。"), hint);
    openLink->setObjectName(QStringLiteral("openFilesLink"));
    openLink->setAlignment(Qt::AlignCenter);
    openLink->setForegroundRole(QPalette::Link);
    QFont underlined = openLink->font();
    underlined.setUnderline(true);
    openLink->setFont(underlined);
    openLink->setCursor(Qt::PointingHandCursor);
    openLink->setFocusPolicy(Qt::StrongFocus);  // the only way to the open dialog without a mouse
    connect(openLink, &ClickLabel::clicked, this, &MainWindow::OpenFilesAndRun);
    hintColumn->addWidget(dropHint);
    hintColumn->addWidget(openLink);

    auto* running = new QWidget(intake_);
    auto* row = new QHBoxLayout(running);
    row->setContentsMargins(0, 0, 0, 0);
    progress_ = new QProgressBar(running);
    progress_->setObjectName(QStringLiteral("progress"));
    progress_->setTextVisible(true);
    progress_->setAlignment(Qt::AlignCenter);
    auto* stop = new QPushButton(Q(u"中止"), running);
    stop->setObjectName(QStringLiteral("stopButton"));
    stop->setToolTip(Q(u"[ESC] 次のファイルの前で中断します"));
    connect(stop, &QPushButton::clicked, this, &MainWindow::RequestStop);
    row->addWidget(progress_, 1);
    row->addWidget(stop);

    intake_->addWidget(hint);
    intake_->addWidget(running);
    intake_->setCurrentIndex(kIntakeHint);
    intake_->setFixedHeight(hint->sizeHint().height());
    return intake_;
}

QWidget* MainWindow::BuildPages() {
    pages_ = new QTabWidget(this);
    pages_->setObjectName(QStringLiteral("pages"));
    pages_->setTabPosition(QTabWidget::South);

    auto* settingsTab = new QWidget(pages_);
    settingsTab->setObjectName(QStringLiteral("settingsTab"));
    auto* settingsColumn = new QVBoxLayout(settingsTab);
    settingsColumn->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(settingsTab);
    scroll->setObjectName(QStringLiteral("settingsScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(false);
    optionPage_ = new OptionPage;
    scroll->setWidget(optionPage_);
    scroll->verticalScrollBar()->setSingleStep(20);
    settingsColumn->addWidget(scroll);
    connect(optionPage_->ThemeList(), &QComboBox::activated, this, &MainWindow::ThemeChosen);

    auto* logTab = new QWidget(pages_);
    logTab->setObjectName(QStringLiteral("logTab"));
    auto* logColumn = new QVBoxLayout(logTab);
    logColumn->setContentsMargins(0, 0, 0, 0);
    log_ = new QListWidget(logTab);
    log_->setObjectName(QStringLiteral("log"));
    log_->setFont(UiFont(12));
    log_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The mark of a failure no taller than a line.
    log_->setIconSize(QSize(log_->fontMetrics().ascent(), log_->fontMetrics().ascent()));
    // The lines can be copied (Ctrl+C or the context menu), say to pass on the
    // names of the files that failed.
    auto* copy = new QAction(Q(u"コピー(&C)"), log_);
    copy->setObjectName(QStringLiteral("LogCopy"));
    copy->setShortcut(QKeySequence::Copy);
    copy->setShortcutContext(Qt::WidgetShortcut);
    copy->setEnabled(false);
    connect(copy, &QAction::triggered, this, &MainWindow::CopyLogSelection);
    connect(log_, &QListWidget::itemSelectionChanged, copy,
            [this, copy] { copy->setEnabled(log_->selectionModel()->hasSelection()); });
    auto* all = new QAction(Q(u"すべて選択(&A)"), log_);
    all->setObjectName(QStringLiteral("LogSelectAll"));
    all->setShortcut(QKeySequence::SelectAll);
    all->setShortcutContext(Qt::WidgetShortcut);
    connect(all, &QAction::triggered, log_, &QListWidget::selectAll);
    // A failed file's reason is its outcome line's tooltip; the keyboard
    // reaches no tooltip, so the line in hand shows it under the log.
    connect(log_, &QListWidget::currentItemChanged, this, &MainWindow::ShowLogLineStatus);
    log_->addActions({copy, all});
    log_->setContextMenuPolicy(Qt::ActionsContextMenu);
    logColumn->addWidget(log_);
    // One line under the log (the status bar keeps its fixed text).
    logStatus_ = new PathLabel(logTab);
    logStatus_->setObjectName(QStringLiteral("LogStatus"));
    logStatus_->setContentsMargins(4, 0, 4, 0);
    logColumn->addWidget(logStatus_);

    pages_->addTab(settingsTab, Q(u"設定(&S)"));
    pages_->addTab(logTab, Q(u"ログ(&L)"));
    pages_->setCurrentIndex(kSettingsPage);
    return pages_;
}

void MainWindow::BuildStatusBar() {
    statusBar()->setObjectName(QStringLiteral("statusBar"));
    statusBar()->setSizeGripEnabled(false);
    auto* text = new QLabel(Q(kStatusText), statusBar());
    text->setObjectName(QStringLiteral("StatusText"));
    statusBar()->addWidget(text, 1);
}

// ---- Lifecycle ----------------------------------------------------------------------

// At creation: the working folder, the settings file, the theme, the window's place.
void MainWindow::SetUpAtCreation() {
    if (std::optional<WorkingFolder> folder = WorkingFolder::Create(setup_.programFolder))
        workingFolder_.emplace(std::move(*folder));
    AppSettings a;
    const bool read = ReadSettingsFile(setup_.settingsFilePath, setup_.programFolder, a);
    chosenFolderBrowseStart_ = FolderDialogStart(a.chosenFolder);

    QComboBox* themes = optionPage_->ThemeList();
    themes->addItems(ThemeNames());
    // A theme of the list is found whatever the letter case, and the name
    // keeps the spelling the settings file gave it.
    themeName_ = Q(a.themeName);
    if (FindThemeName(themeName_).isEmpty() || !ApplyTheme(*qApp, themeName_)) {
        themeName_ = Q(kSystemThemeName);
        ApplyTheme(*qApp, themeName_);
    }
    themes->setCurrentIndex(themes->findText(themeName_, Qt::MatchFixedString));

    ShowSettings(a);
    // Without a settings file the swatches keep their design look.
    if (read) optionPage_->RefreshAllSwatches();
    // The theme's metrics decide how wide the captions are; the window never
    // gets narrower than they need. The main window's own minimum leaves the
    // status bar's text out.
    setMinimumSize(minimumSize().expandedTo(minimumSizeHint()).expandedTo(
        {statusBar()->minimumSizeHint().width(), 0}));
    PlaceWindow(a);
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!shown_) {
        shown_ = true;
        StartOnFirstShow();
    }
}

// The first time the window shows: the drawing, file drops and the command
// line's drawings.
void MainWindow::StartOnFirstShow() {
    CreateDrawing();
    // Files dropped anywhere on the window are handed over, also over an edit
    // (which would otherwise take the file's name as text).
    setAcceptDrops(true);
    for (QLineEdit* edit : findChildren<QLineEdit*>()) edit->setAcceptDrops(false);
    queue_.Clear();
    for (const std::u16string& arg : setup_.arguments) queue_.AddIfDrawing(arg);
    if (queue_.Count() > 0) StartRunLater();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (running_) {
        // The file in work is finished first; the window closes after the run.
        closeAfterRun_ = true;
        RequestStop();
        event->ignore();
        return;
    }
    runPending_ = false;
    ShutDown();
    event->accept();
}

void MainWindow::ShutDown() {
    if (drawing_) DestroyDrawing();
    workingFolder_.reset();  // removes the folder when it is empty
    queue_.Clear();
    SaveSettings(CollectSettings());
}

void MainWindow::CreateDrawing() {
    ResetWriterDefaults();
    drawing_ = std::make_unique<Drawing>();
    drawing_->writeImageFiles = true;
    drawing_->readImageTable = true;
    // Without a working folder the document has none: its images get no
    // files, and a drawing whose texts show one fails instead of being saved
    // without it (or with a file of that name from the current folder).
    if (workingFolder_) drawing_->imageFolder = workingFolder_->Path();
}

void MainWindow::DestroyDrawing() {
    SubstitutionTable().clear();
    EmptyDrawing(*drawing_);
    drawing_.reset();
}

// ---- Settings -------------------------------------------------------------------------

AppSettings MainWindow::CollectSettings() const {
    AppSettings a;
    a.window = {x(), y(), width(), height()};
    a.destination = CheckedDestination();
    a.chosenFolder = U(chosenFolderEdit_->text());
    a.lastOpenedFolder = U(lastOpenedFolderLabel_->text());
    a.openFilterIndex = openFilterIndex_;
    a.lastAskedFolder = U(lastAskedFolderLabel_->text());
    a.themeName = U(themeName_);
    a.drawing = optionPage_->Collect();
    return a;
}

void MainWindow::ShowSettings(const AppSettings& a) {
    // A settings file may leave every destination unchecked.
    destinationGroup_->setExclusive(false);
    for (int i = 0; i < kDestinationCount; ++i)
        destinationButtons_[i]->setChecked(a.destination == static_cast<Destination>(i));
    destinationGroup_->setExclusive(true);
    chosenFolderEdit_->setText(Q(a.chosenFolder));
    lastOpenedFolderLabel_->setText(Q(a.lastOpenedFolder));
    openFilterIndex_ = a.openFilterIndex;
    lastAskedFolderLabel_->setText(Q(a.lastAskedFolder));
    lastAskedFolderLabel_->setToolTip(Q(a.lastAskedFolder));
    optionPage_->Show(a.drawing);
    UpdateFolderEditEnabled();
}

// Keeps the window reachable: a size below the minimum grows to it, and a place
// that no screen shows falls back to the default corner.
void MainWindow::PlaceWindow(const AppSettings& a) {
    // No larger than the screen: a damaged settings file may ask for 100000
    // pixels a side, which no window system can back.
    const WindowGeometry& g = a.window;
    QSize most(g.width, g.height);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) most = screen->availableGeometry().size();
    resize(std::max(std::min(g.width, most.width()), minimumWidth()),
           std::max(std::min(g.height, most.height()), minimumHeight()));
    QPoint place(g.left, g.top);
    const QRect wanted(place, size());
    bool visible = false;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect shown = screen->availableGeometry().intersected(wanted);
        visible |= shown.width() >= 100 && shown.height() >= 50;
    }
    if (!visible) place = QPoint(WindowGeometry{}.left, WindowGeometry{}.top);
    move(place);
}

void MainWindow::SaveSettings(const AppSettings& a) const {
    CreateSettingsFolder(setup_.settingsFilePath);
    WriteSettingsFile(setup_.settingsFilePath, a);
}

// ---- Controls -------------------------------------------------------------------------

// None when a settings file left every button unchecked.
std::optional<Destination> MainWindow::CheckedDestination() const {
    for (int i = 0; i < kDestinationCount; ++i)
        if (destinationButtons_[i] && destinationButtons_[i]->isChecked()) return static_cast<Destination>(i);
    return std::nullopt;
}

// The folder edit and "参照" serve "指定フォルダ" only.
void MainWindow::UpdateFolderEditEnabled() {
    const bool enabled = FolderEditEnabled(CheckedDestination());
    if (chosenFolderEdit_) chosenFolderEdit_->setEnabled(enabled);
    if (browseButton_) browseButton_->setEnabled(enabled);
}

void MainWindow::BrowseChosenFolder() {
    std::u16string chosen;
    if (!shell_->BrowseForFolder(chosenFolderBrowseStart_, chosen)) return;
    chosenFolderBrowseStart_ = chosen;
    chosenFolderEdit_->setText(Q(AddTrailingSeparator(chosen)));
}

void MainWindow::ThemeChosen(int index) {
    if (index >= 0) themeName_ = optionPage_->ThemeList()->itemText(index);
}

// ---- Intake and run ---------------------------------------------------------------------

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (!running_ && !LocalFiles(event->mimeData()).empty()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
    const std::vector<std::u16string> paths = LocalFiles(event->mimeData());
    if (running_ || paths.empty()) return;
    event->acceptProposedAction();
    HandOver(paths);
}

void MainWindow::HandOver(const std::vector<std::u16string>& paths) {
    if (running_) return;
    queue_.Clear();
    for (const std::u16string& p : paths) queue_.AddIfDrawing(p);
    if (queue_.Count() > 0) StartRunLater();
}

void MainWindow::OpenFilesAndRun() {
    if (running_) return;
    std::vector<std::u16string> chosen;
    int32_t filterIndex = openFilterIndex_;
    if (!shell_->OpenFiles(U(lastOpenedFolderLabel_->text()), filterIndex, chosen) || chosen.empty()) return;
    lastOpenedFolderLabel_->setText(Q(AddTrailingSeparator(U(QFileInfo(Q(chosen.front())).absolutePath()))));
    openFilterIndex_ = filterIndex;
    queue_.Clear();
    for (const std::u16string& p : chosen) queue_.AddIfDrawing(p);
    if (queue_.Count() > 0) RunBatch();
}

// The drag source (a file manager) waits until the drop event returns, so the
// run starts from the event loop instead.
void MainWindow::StartRunLater() {
    if (runPending_) return;
    runPending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!runPending_) return;
            runPending_ = false;
            RunBatch();
        },
        Qt::QueuedConnection);
}

void MainWindow::RunBatch() {
    if (running_ || !drawing_ || queue_.Count() == 0) return;
    running_ = true;
    stopRequested_ = false;
    // Disabling the controls takes the focus away; it comes back afterwards.
    // The window's own focus widget, not the application's: a dialog that has
    // just closed (the open dialog) leaves the application none until the
    // window is active again.
    const QPointer<QWidget> focused = focusWidget();
    SetBusy(true);
    AppSettings a = CollectSettings();
    const RunSummary summary =
        morvane::RunBatch(queue_, a, *drawing_, *shell_, [this](const AppSettings& s) { SaveSettings(s); });
    // In a long log the outcomes are counted for the user.
    if (summary.converted + summary.failed > 0) {
        runSummary_ = Q(kOutcomeOk) + QStringLiteral("：%1件　").arg(summary.converted) + Q(kOutcomeFailed) +
                      QStringLiteral("：%1件").arg(summary.failed);
        ShowLogLineStatus(log_->currentItem());
    }
    // The folder picked for "毎回指定".
    ShowSettings(a);
    SetBusy(false);
    running_ = false;
    RestoreFocus(focused);
    if (closeAfterRun_) close();
}

void MainWindow::SetBusy(bool busy) {
    destinationBox_->setEnabled(!busy);
    optionPage_->setEnabled(!busy);
    // An open context menu runs an event loop of its own, which would hold
    // the run until the menu closed; the log stays usable otherwise.
    log_->setContextMenuPolicy(busy ? Qt::PreventContextMenu : Qt::ActionsContextMenu);
    progress_->setRange(0, 1);
    progress_->setValue(0);
    progress_->setFormat(QString());
    intake_->setCurrentIndex(busy ? kIntakeProgress : kIntakeHint);
}

// Back to the control that had the focus before the run, or to the log when
// the run put the log page over it.
void MainWindow::RestoreFocus(QWidget* focused) {
    if (focused && focused->isVisible() && focused->isEnabled())
        focused->setFocus(Qt::OtherFocusReason);
    else if (pages_->currentIndex() == kLogPage)
        log_->setFocus(Qt::OtherFocusReason);
}

bool MainWindow::StopRequested() {
    QCoreApplication::processEvents();
    return stopRequested_;
}

void MainWindow::RequestStop() {
    if (running_ || runPending_) stopRequested_ = true;
}

// Escape anywhere in the window asks a running batch to stop before its next file.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (running_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget->window() == this) {
            RequestStop();
            return true;
        }
    }
    // Ctrl+C in the log copies the selected lines (the copy action); with none
    // selected it copies nothing, where the list would copy its current line.
    if (watched == log_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy))
        return true;
    return QMainWindow::eventFilter(watched, event);
}

// ---- Log and progress -------------------------------------------------------------------

void MainWindow::LogClear() {
    runSummary_.clear();  // a new log: the counts of the run before no longer stand
    log_->clear();
    ShowLogLineStatus(nullptr);
}

void MainWindow::LogAppend(const QString& line, const QString& reason) {
    auto* item = new QListWidgetItem(line, log_);
    // Only a failure has a reason: it stands out from the "変換ＯＫ" lines of a long log.
    if (!reason.isEmpty()) {
        item->setToolTip(reason);
        item->setIcon(style()->standardIcon(QStyle::SP_MessageBoxWarning));
    }
    // The end of the log stays in view, but only a log in front is scrolled:
    // behind the settings page it keeps the size it had when last shown (a
    // hundred pixels by thirty before the first time), and once shown it was
    // left a line too far down, the first line hidden under a needless scroll
    // bar although the whole log fitted.
    if (log_->isVisible()) log_->scrollToItem(item);
}

// The line under the log: the reason of the failed file whose line is the
// current one, else the counts of the last run.
void MainWindow::ShowLogLineStatus(QListWidgetItem* current) {
    const QString text = current && !current->toolTip().isEmpty() ? current->toolTip() : runSummary_;
    logStatus_->setText(text);
    logStatus_->setToolTip(text);  // whole, when the line is too narrow for it
}

// The selected lines in the order of the log, one line each.
void MainWindow::CopyLogSelection() {
    QStringList lines;
    for (int i = 0; i < log_->count(); ++i)
        if (log_->item(i)->isSelected()) lines << log_->item(i)->text();
    if (!lines.isEmpty()) QGuiApplication::clipboard()->setText(lines.join(u'\n') + u'\n');
}

void MainWindow::ShowLogPage() {
    pages_->setCurrentIndex(kLogPage);
    log_->scrollToBottom();
}

void MainWindow::ShowProgress(int done, int total, const QString& current) {
    progress_->setRange(0, std::max(total, 1));
    progress_->setValue(std::clamp(done, 0, std::max(total, 1)));
    const QString name = QFileInfo(current).fileName();
    progress_->setFormat(name.isEmpty() ? QStringLiteral("%1 / %2").arg(done).arg(total)
                                        : QStringLiteral("%1 / %2  %3").arg(std::min(done + 1, total)).arg(total).arg(name));
    QCoreApplication::processEvents();
}

}  // namespace morvane
