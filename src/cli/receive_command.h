#pragma once

#include "cli_options.h"
#include "services/event_stream.h"

#include <QObject>

#include <memory>

class StdinLines;
class TransferService;

// `quillbay-cli receive`: runs the receiving server, asks on the terminal (or accepts
// everything), and reports each file.
class ReceiveCommand : public QObject
{
    Q_OBJECT

public:
    explicit ReceiveCommand(ReceiveOptions options, QObject *parent = nullptr);
    ~ReceiveCommand() override;

    // Starts receiving; on failure prints why and returns the exit code, else nothing.
    std::optional<int> start();

private:
    void onEvent(const TransferEvent &event);
    void ask(const QString &sender);
    void onAnswer(const QString &line);
    void report(const TransferEvent &event);
    void clearProgressLine();

    ReceiveOptions m_options;
    std::unique_ptr<TransferService> m_engine;
    Subscription m_subscription;
    StdinLines *m_input = nullptr;
    bool m_asking = false;
    bool m_progressShown = false;
    bool m_interactive = false;
    int m_stored = 0;
};
