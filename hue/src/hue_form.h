// The forms of the editor: F1 opens the dialog's topic of the extension's own help file
// (the values "HELP" and "HELPDIR" of the extension's settings, beside the library).
#pragma once

#include "ovforms/form.h"

#include <string>

namespace hue {

class HueForm : public forms::TForm {
public:
    HueForm(QWidget* owner, const QString& name, int helpTopic);

protected:
    void FormKeyDown(uint16_t& key, forms::TShiftState shift) override;

private:
    int helpTopic_;
};

// The library's folder, with its separator at the end.
std::string LibraryDirectory();

}  // namespace hue
