#pragma once

#include "MDialog.h"

#include <memory>

// Small dialog telling the user that key data is loading.
class LoadingDialog : public MDialog {
    Q_OBJECT
public:
    explicit LoadingDialog(QWidget* parent = nullptr);
    ~LoadingDialog() override;

    void setText(const QString& text);

private:
    struct Form;
    std::unique_ptr<Form> m_pForm;
};
