#pragma once
// Registers the character-visual components with the template reader.

namespace ardenvale {
void RegisterRenderRoleComponents();
}
