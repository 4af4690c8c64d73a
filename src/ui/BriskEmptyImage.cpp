/*
 * Empties the mesh whenever the graphic is asked to fill it.
 */
#include "ui/BriskEmptyImage.h"

namespace ardenvale {

void BriskEmptyImage::OnPopulateMesh(kestrel::VertexHelper& vh) {
    vh.Clear();
}

}  // namespace ardenvale
