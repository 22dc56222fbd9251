#pragma once

#include "transfer_event.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

class TransferService;

enum class FileTransferState {
    pending,
    sending,
    success,
    failed,
};

// One file of a batch, as the user picked it.
struct BatchFile
{
    QString path;
    QString name; // shown to the user
    qint64 size = 0;
};

// One receiver of a batch.
struct BatchTarget
{
    QString ip;
    QString name; // the address stands in when empty
};

// What is left of a batch, in the words of the status card: "{seconds}s" under a minute,
// else "{minutes}m {seconds}s".
struct TimeLeft
{
    std::optional<qint64> minutes; // absent under a minute
    qint64 seconds = 0;            // rounded after the minutes are taken, never carried: 119.6 is 1m 60s

    friend bool operator==(const TimeLeft &, const TimeLeft &) = default;
};

// t = totalBytes × (1 − progress) / speed; nothing unless transferring with a speed and bytes to send.
[[nodiscard]] std::optional<TimeLeft> timeLeft(TransferStatus status, qint64 totalBytes, double progress, double speed);

// Sends a list of files to a list of receivers: every receiver at once, each one's files one
// after another in list order, with a short pause between files. A file counts as sent only
// when every receiver has it; once it failed on one receiver it stays failed for the batch.
//
// Everything runs on the caller's event loop. Changes arrive as signals, one changed() per
// uninterrupted update; read the state in its slot. Do not delete the batch inside one of its
// own signals (use deleteLater()).
//
// Stopping: stop(), or destroying the batch, forgets the running batch at once. No further
// file starts, no state changes and no signal is emitted for it any more, and its waiting
// receiver runs end. Files already handed to the engine go on there (cancel() stops them).
// The engine must outlive the batch.
class SendBatch : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds pauseBetweenFiles{250};
    // Raw text left in errorMessage() by cancel(); the caller translates it for display.
    static inline const QString canceledMessage = QStringLiteral("Transfer canceled");

    explicit SendBatch(TransferService &engine, QObject *parent = nullptr);
    ~SendBatch() override;

    // Starts sending and returns at once; finished() reports the end. Every file turns pending
    // again. Does nothing and returns false without files or targets, or while a batch is
    // transferring. A batch left behind by cancel() and still ending its files is forgotten,
    // as by stop().
    bool start(QList<BatchFile> files, QList<BatchTarget> targets, bool deleteAfterSend);
    // Ends the batch early: status error with canceledMessage, no further file starts, and the
    // engine aborts the files in flight (their error events still arrive and are applied).
    void cancel();
    // Forgets the running batch without touching the engine; see the class comment.
    void stop();

    [[nodiscard]] const QList<BatchFile> &files() const { return m_files; }
    [[nodiscard]] const QList<BatchTarget> &targets() const { return m_targets; }

    // A file without an entry (never part of a batch) is pending.
    [[nodiscard]] FileTransferState fileState(const QString &path) const;
    [[nodiscard]] const QHash<QString, FileTransferState> &fileStates() const { return m_fileStates; }

    [[nodiscard]] bool isTransferring() const { return m_isTransferring; }
    [[nodiscard]] TransferStatus status() const { return m_status; }
    [[nodiscard]] double overallProgress() const { return m_overallProgress; }
    [[nodiscard]] qint64 transferredBytes() const { return m_transferredBytes; }
    [[nodiscard]] qint64 totalBytes() const { return m_totalBytes; } // every file's size, once per target
    [[nodiscard]] int deviceCount() const { return m_deviceCount; }
    // Whichever receiver and file (both from 0) was heard from last.
    [[nodiscard]] int currentTargetIndex() const { return m_currentTargetIndex; }
    [[nodiscard]] QString currentTargetName() const { return m_currentTargetName; }
    [[nodiscard]] int currentFileIndex() const { return m_currentFileIndex; }
    [[nodiscard]] double currentSpeed() const { return m_currentSpeed; } // bytes per second
    // The raw failure text of the last error, or canceledMessage. Empty after a failure that
    // came without a text: the caller then says that errorFileName() could not be sent.
    [[nodiscard]] QString errorMessage() const { return m_errorMessage; }
    [[nodiscard]] QString errorFileName() const { return m_errorFileName; }

    [[nodiscard]] std::optional<TimeLeft> timeLeft() const;
    // "[2/3] Office-PC: " in front of the status while several receivers connect or transfer,
    // else empty.
    [[nodiscard]] QString targetPrefix() const;

Q_SIGNALS:
    void changed();
    // A file's state moved during the batch; start() resets them all to pending with changed() alone.
    void fileStateChanged(const QString &path, FileTransferState state);
    // The batch ended (also after cancel()); not emitted for a stopped batch. Deleting the sent
    // files, when asked for, has happened by then.
    void finished(bool allTargetsSucceeded);

private:
    struct Batch;
    struct FileRun;

    QCoro::Task<> _runTransfer(std::shared_ptr<Batch> batch);
    QCoro::Task<bool> sendToDevice(std::shared_ptr<Batch> batch, int targetIndex);
    void onFileEvent(Batch &batch, FileRun &run, const TransferEvent &event);
    // True when the state changed.
    bool updateFileState(Batch &batch, const QString &path, FileTransferState state);
    void updateOverallProgress(const Batch &batch);
    // Emits the signals of one finished update; false when a slot stopped the batch meanwhile.
    bool announce(const Batch &batch, QString path, bool fileStateChanged);
    [[nodiscard]] bool isCurrent(const std::shared_ptr<Batch> &batch) const { return m_batch == batch; }

    TransferService &m_engine;
    std::shared_ptr<Batch> m_batch; // the batch whose runs may still change this object

    QList<BatchFile> m_files;
    QList<BatchTarget> m_targets;
    QHash<QString, FileTransferState> m_fileStates;
    bool m_isTransferring = false;
    TransferStatus m_status = TransferStatus::idle;
    double m_overallProgress = 0.0;
    qint64 m_transferredBytes = 0;
    qint64 m_totalBytes = 0;
    int m_deviceCount = 0;
    int m_currentTargetIndex = 0;
    QString m_currentTargetName;
    int m_currentFileIndex = 0;
    double m_currentSpeed = 0.0;
    QString m_errorMessage;
    QString m_errorFileName;
};
