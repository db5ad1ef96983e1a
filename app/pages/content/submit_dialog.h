#pragma once

#include "widgets/dialog_frame.h"

// A dialog of the record page with one main action, submit(). Enter on a focused button presses
// that button; Enter anywhere else submits.
class SubmitDialog : public DialogFrame {
    Q_OBJECT
public:
    using DialogFrame::DialogFrame;

    virtual void submit() = 0;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
