// A real render model placed by hand: its node matrices and animation file
// set directly, as a loaded model and its pose would leave them. Hung on an
// actor it answers whatever the game reads of the actor's render model
// (node matrices for trails, the animation file and the model's name for the
// animation state).
//
//   zavPosedRenderModel::Of(actor).SetNode(3, matrix);
//   zavPosedRenderModel::Of(actor).SetInitialAnim(&file);
//   zavPosedRenderModel::Of(actor).SetModelName("models/imp.bin");
//   zavPosedRenderModel::Drop(actor);          // the actor has no render model again
#pragma once

#include <vector>

#include "game/actors/actor.h"
#include "game/actors/actorRenderModel.h"
#include "renderer/modelManager.h"
#include "renderer/renderModel.h"

class zavPosedRenderModel : public zavRenderModel {
public:
    // The actor's posed render model, made here in place of any other.
    static zavPosedRenderModel &Of(zavActor *actor) {
        auto *posed = dynamic_cast<zavPosedRenderModel *>(actor->RenderModel());
        if (posed == nullptr) {
            posed = new zavPosedRenderModel;
            posed->SetOwner(new zavActorRenderOwner(actor));
            actor->ReplaceRenderModel(posed);
        }
        return *posed;
    }
    static void Drop(zavActor *actor) { actor->ReplaceRenderModel(nullptr); }

    // Places node, growing the model to node + 1 nodes (the others keep their matrices).
    void SetNode(int node, const zavMatrix &matrix) {
        if (node >= m_numNodes) {
            std::vector<zavMatrix> kept;
            for (int i = 0; i < m_numNodes; i++) {
                kept.push_back(m_pNodes[i].matrix);
            }
            AllocNodes(node + 1);
            for (size_t i = 0; i < kept.size(); i++) {
                m_pNodes[i].matrix = kept[i];
            }
        }
        m_pNodes[node].matrix = matrix;
    }
    void SetInitialAnim(animBlock_s *file) { m_pInitialAnim = file; }
    // A model of that name without nodes of its own; null: no model.
    void SetModelName(const char *name) { m_pModel = name != nullptr ? new zavHalvoModel(name) : nullptr; }
};
