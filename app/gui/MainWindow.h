// The main window: destination, intake, the settings and log pages, and the
// life of the one drawing document that every batch run reuses. The window
// only shows and collects the settings and hands the work to the application
// core (settings file, option rules, batch run).
#pragma once

#include <QMainWindow>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/AppPaths.h"
#include "app/AppSettings.h"
#include "app/BatchRun.h"
#include "app/gui/QtShell.h"
#include "jww/Drawing.h"
#include "support/Version.h"

class QButtonGroup;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTabWidget;

namespace morvane {

class OptionPage;
class PathLabel;

inline constexpr const char16_t* kWindowCaption = u"Morvane Ver." MORVANE_VERSION;
inline constexpr const char16_t* kStatusText =
    u"※保存先フォルダに同じ名前のファイルが存在する場合は名前に枝番が付きます";

// Where the window keeps its files, and the command line's candidate drawings.
struct WindowSetup {
    std::u16string programFolder;     // with a trailing separator
    std::u16string settingsFilePath;  // read at creation, written at every run and at close
    std::vector<std::u16string> arguments;
};

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(WindowSetup setup, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Replaces the platform services (tests script the dialogs this way).
    void SetShell(std::unique_ptr<QtShell> shell);

    // A hand-over of files (drop): replaces the queue with the paths that
    // qualify and, when any did, starts a run once the current event is done.
    // Ignored while a run is going.
    void HandOver(const std::vector<std::u16string>& paths);
    bool Running() const { return running_; }

    // ---- Used by the shell during a run ----------------------------------------
    // Delivers pending input (Escape, the stop button, repaints), then tells
    // whether a stop was asked for.
    bool StopRequested();
    void RequestStop();
    void LogClear();
    void LogAppend(const QString& line, const QString& reason);
    void ShowLogPage();
    void ShowProgress(int done, int total, const QString& current);

    // The private working folder of the bound images (empty when none).
    std::u16string WorkingFolderPath() const;
    // Where a folder dialog opens when asked to open at `start`: there when it
    // is an existing folder, else in the program folder.
    std::u16string FolderDialogStart(const std::u16string& start) const;
    // The theme saved with the settings (applied at the next start).
    const QString& ThemeName() const { return themeName_; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Lifecycle.
    void SetUpAtCreation();
    void StartOnFirstShow();
    void ShutDown();
    void CreateDrawing();
    void DestroyDrawing();

    // Layout.
    QWidget* BuildDestination();
    QWidget* BuildIntake();
    QWidget* BuildPages();
    void BuildStatusBar();

    // The window's state as the settings file holds it, and back.
    AppSettings CollectSettings() const;
    std::optional<Destination> CheckedDestination() const;
    void ShowSettings(const AppSettings& a);
    void PlaceWindow(const AppSettings& a);
    void SaveSettings(const AppSettings& a) const;

    // Handlers.
    void UpdateFolderEditEnabled();
    void BrowseChosenFolder();
    void OpenFilesAndRun();
    void ThemeChosen(int index);
    void StartRunLater();
    void RunBatch();
    void SetBusy(bool busy);
    void RestoreFocus(QWidget* focused);
    void CopyLogSelection();
    void ShowLogLineStatus(QListWidgetItem* current);

    WindowSetup setup_;
    std::unique_ptr<QtShell> shell_;
    std::optional<WorkingFolder> workingFolder_;
    std::unique_ptr<Drawing> drawing_;
    FileQueue queue_;
    QString themeName_;
    QString runSummary_;  // the outcomes of the last run, shown under the log
    int32_t openFilterIndex_ = 1;
    std::u16string chosenFolderBrowseStart_;

    bool shown_ = false;
    bool running_ = false;
    bool runPending_ = false;
    bool stopRequested_ = false;
    bool closeAfterRun_ = false;

    QRadioButton* destinationButtons_[kDestinationCount] = {};  // by Destination
    QButtonGroup* destinationGroup_ = nullptr;
    QLineEdit* chosenFolderEdit_ = nullptr;
    QPushButton* browseButton_ = nullptr;
    PathLabel* lastAskedFolderLabel_ = nullptr;
    QLabel* lastOpenedFolderLabel_ = nullptr;  // hidden: where the open dialog starts
    QWidget* destinationBox_ = nullptr;
    QStackedWidget* intake_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QTabWidget* pages_ = nullptr;
    OptionPage* optionPage_ = nullptr;
    QListWidget* log_ = nullptr;
    QLabel* logStatus_ = nullptr;  // under the log: a failed file's reason or the run's counts
};

}  // namespace morvane
