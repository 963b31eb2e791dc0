// The trail pass: draws the trails collected this frame (the scene's
// attachedLists: attachment lists of effects and actors) as ribbons of quads
// between consecutive edge rows.
//
//   SceneFx_Draw(renderScene, view);        // collects the lists
//   SceneTrails_Draw(renderScene, view);    // draws their trails
//
// A trail drops one edge object per record of its definition at a time, so
// its edge list (newest first) is a run of rows of n edges, n the record
// count; the row's vertex i comes from the edge of record i. Each record
// holds a start and an end state (position, colour, alpha); a vertex moves
// from the start state of a newly dropped edge toward the end state as the
// edge ages and as the trail fades out. Main thread only.
#pragma once

class zavRenderScene;
class zavRenderView;
class zavTrail;
class zavTrailEdge;

// The pass of the draw sequence; touches no state when nothing was collected.
void SceneTrails_Draw(zavRenderScene &scene, const zavRenderView &view);
// Draws one trail's strip (the render state is the caller's).
void SceneTrails_DrawTrail(const zavTrail &trail);
// Appends the n vertices of one row (row[i] the edge of record i) to the
// global vertex batch.
void SceneTrails_AddEdgeVertices(const zavTrail &trail, const zavTrailEdge *const *row, int n);
// How far a vertex of edge has moved toward its end state: 0 start, 1 end.
float SceneTrails_EndWeight(const zavTrail &trail, const zavTrailEdge &edge);
