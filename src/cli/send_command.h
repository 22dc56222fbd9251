#pragma once

#include "cli_options.h"
#include "services/event_stream.h"

#include <QObject>

#include <memory>

class SendBatch;
class TransferService;

// `quillbay-cli send`: one batch of files to every target, with progress and a summary.
class SendCommand : public QObject
{
    Q_OBJECT

public:
    explicit SendCommand(SendOptions options, QObject *parent = nullptr);
    ~SendCommand() override;

    void start();
    void cancel();

private:
    void showProgress();
    void onFileState(const QString &path, int state);
    void onFinished(bool allTargetsSucceeded);
    void clearProgressLine();

    SendOptions m_options;
    std::unique_ptr<TransferService> m_engine;
    std::unique_ptr<SendBatch> m_batch;
    Subscription m_subscription;
    QStringList m_failures; // "file to target: reason"
    bool m_interactive = false;
    bool m_progressShown = false;
    bool m_cancelled = false;
};
