#pragma once
// The update manager: compares file lists and drives the update, then starts the script host.
// Created by the launch once the server configuration is known; lives on the scene object
// "HitFixManager", which survives scene loads. Thread: main.
//
// So far this marks the hand-over from the launch to the update: the version check itself is
// still to come.

#include "engine/core/Behaviour.h"

namespace ardenvale {

class HotFixManager : public kestrel::Behaviour {
public:
    /// The manager, created on first use.
    static HotFixManager* GetInstance();
    ~HotFixManager() override;

    void Start() override;

private:
    static inline HotFixManager* _instance = nullptr;
};

}  // namespace ardenvale
