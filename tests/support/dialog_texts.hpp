#pragma once
// The texts of the dialog boxes a scene shows, oldest first (scene and end-to-end tests).
#include <string>
#include <vector>

#include "core/error_dialog_manager.hpp"

namespace ab::test_support {

inline std::vector<std::string> OpenDialogTexts() {
    std::vector<std::string> out;
    if (auto* m = ErrorDialogManager::instance.get())
        for (auto& d : m->dialogs())
            if (auto* go = d.get())
                if (auto* b = go->GetComponent<ErrorDialogBehavior>())
                    if (auto* t = b->view().errorText.get()) out.push_back(t->text());
    return out;
}

}  // namespace ab::test_support
