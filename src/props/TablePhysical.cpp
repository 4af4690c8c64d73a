#include "props/TablePhysical.h"

#include "engine/core/Serializer.h"

namespace ardenvale {

void TablePhysical::Serialize(kestrel::Serializer& s) {
    Behaviour::Serialize(s);
    s.Field("Tag", Tag);
}

void TablePhysical::OnDestroy() {
    Table.reset();  // the scripts' table may hold this component: let both go
}

}  // namespace ardenvale
