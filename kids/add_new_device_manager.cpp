/*
 * Connects another device to a kid who is already known. AdjustSelf has to run first, since it
 * stores the kid's id and the KidManager that the request uses later. SendAddDeviceRequest then
 * sends the id with the code, and the answer leads to the result panel or, if there is none, back
 * to the scanner.
 */
#include "kids/add_new_device_manager.hpp"

#include "common/log.hpp"
#include "core/network_constants.hpp"
#include "core/service_call.hpp"
#include "core/view_check.hpp"
#include "engine/core/game_object.hpp"
#include "kids/kid_manager.hpp"
#include "protocol/params.hpp"
#include "protocol/records/error_checker.hpp"
#include "shell/main_menu_manager.hpp"

namespace ab {

void AddNewDeviceManager::SetView(View view) {
    ViewCheck("AddNewDeviceManager")
        .Require("qrPanel", view.qrPanel)
        .Require("connectionResultPanel", view.connectionResultPanel)
        .Require("descPanel", view.descPanel)
        .Require("loading", view.loading)
        .Require("resultText", view.resultText);
    view_ = std::move(view);
}

void AddNewDeviceManager::Show(const engine::Ref<engine::GameObject>& go, bool shown) {
    if (engine::GameObject* g = go.get()) g->SetActive(shown);
}

void AddNewDeviceManager::AdjustSelf(KidManager& kb, int32_t kID) {
    if (MainMenuManager* m = MainMenuManager::instance.get()) m->OpenAddDevicePanel();
    kManager_ = &kb;
    kidID_ = kID;
    // Back to the starting state, so the result of an earlier attempt is not still on show.
    Show(view_.qrPanel, true);
    Show(view_.connectionResultPanel, false);
    Show(view_.descPanel, false);
}

void AddNewDeviceManager::SendAddDeviceRequest(const std::string& code) {
    // Tested before the code is stored, so a second code cannot replace the one of a running
    // request.
    if (waitForJsonResponse_) return;
    connectionCode_ = code;
    StartTask(Add());
}

engine::Task AddNewDeviceManager::Add() {
    BusyScope busy(waitForJsonResponse_, view_.loading);
    // The code is dereferenced without a test: Add may only be started from SendAddDeviceRequest,
    // which has just set it.
    parameters_ = protocol::ParamBuilder().Add("a", kidID_).Add("b", *connectionCode_).Str();
    std::string params = parameters_;
    auto answer = co_await Call<protocol::ErrorChecker>(
        NetworkConstants::GetInstance().apiKey_ADDDEVICEFORKID, params);
    busy.End();
    if (!answer) {
        // No answer: back to the scanner, which starts its camera again when shown.
        Show(view_.qrPanel, true);
        co_return;
    }
    Show(view_.connectionResultPanel, true);
    ui::Text* text = view_.resultText.get();
    if (answer->err.empty()) {
        if (text) {
            text->SetText(success);
            text->SetColor(view_.successColor);
        }
        // Resolved after the wait, since the KidManager may be gone by then; the success text is
        // shown either way.
        if (KidManager* k = kManager_.get()) k->UpdateDeviceList();
        // Dropped only on success; otherwise it stays until the next request overwrites it.
        connectionCode_.reset();
    } else {
        log::Line("There was an error");
        if (text) {
            text->SetText(failure);
            text->SetColor(view_.failureColor);
        }
    }
}

// Leaves the panels as AdjustSelf sets them, while the stored kid and KidManager stay.
void AddNewDeviceManager::CloseDevicePanel() {
    if (MainMenuManager* m = MainMenuManager::instance.get()) m->OpenMainPanel();
    Show(view_.qrPanel, true);
    Show(view_.connectionResultPanel, false);
    Show(view_.descPanel, false);
}

}  // namespace ab
