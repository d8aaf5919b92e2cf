#pragma once

#include "KunoRiskRecords.h"
#include "RiskRemind.h"
#include "VPanel.h"

#include <memory>

class QDateTime;
class QScrollArea;
class QVBoxLayout;
class VMsgItem;

// The dock panel "风控消息": every risk message that reaches the program, one
// row each at the bottom, kept until its read button is pressed. Messages
// about forced closing or the risk server also raise the reminder. GUI thread.
class VMsgView final : public VPanel
{
    Q_OBJECT

public:
    explicit VMsgView(QWidget* parent = nullptr);
    // With other reminder outputs (tests; either may be null for the real one).
    VMsgView(std::unique_ptr<RemindSound> sound, std::unique_ptr<RemindSpeech> speech, QWidget* parent = nullptr);
    ~VMsgView() override;

    // The reminder policy of the local settings ("RiskRemind"/"Type"); after
    // the login. While another program holds the file the default, and the
    // user's once it lets go.
    void loadSysData();

    RiskRemind& reminder() { return m_oRemind; }
    QScrollArea* scrollArea() const { return m_pScrollArea; }
    // The rows, oldest first.
    QList<VMsgItem*> items() const;

public slots:
    // A message stamped now; the callback side's messages are stamped when
    // they arrive, however long the GUI thread takes to show them.
    void recvData(const kuno::risk::RiskInfo& risk);
    void doRangeChanged(int minimum, int maximum);

private:
    void setupForm();
    void addMessage(const kuno::risk::RiskInfo& risk, const QDateTime& received);
    // One row of the list: "time->text".
    void appendRow(const QDateTime& when, const QString& text);

    QScrollArea* m_pScrollArea = nullptr;
    QWidget* m_pMsgPanel = nullptr;
    QVBoxLayout* m_pMsgLayout = nullptr;
    RiskRemind m_oRemind;
};
