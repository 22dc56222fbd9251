#pragma once

#include "cli_options.h"
#include "services/event_stream.h"

#include <QObject>
#include <QSet>

#include <memory>

class TransferService;

// `quillbay-cli discover`: lists receivers as they appear and disappear.
class DiscoverCommand : public QObject
{
    Q_OBJECT

public:
    explicit DiscoverCommand(DiscoverOptions options, QObject *parent = nullptr);
    ~DiscoverCommand() override;

    // Starts listening; on failure prints why and returns the exit code, else nothing.
    std::optional<int> start();

private:
    void onEvent(const TransferEvent &event);

    DiscoverOptions m_options;
    std::unique_ptr<TransferService> m_engine;
    Subscription m_subscription;
    QSet<QString> m_present; // "name|ip" of the devices shown as found
};
