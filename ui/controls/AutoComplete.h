// The completion side of an edit control, as the dialogs see it: Escape first closes
// an open completion list and only then cancels the dialog.
#pragma once

class IAutoCompleteImpl {
public:
    virtual ~IAutoCompleteImpl() = default;
    // Closes the completion list; true when it was shown (and is now closed).
    virtual bool CloseList() = 0;
};
