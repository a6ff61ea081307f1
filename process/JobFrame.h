// The frames of the job windows: the controls of process/JobControls.h and the handlers that
// are the same in every window. A window's frame keeps its own controls and handlers and
// says how its grid cell is fitted to its row.
#pragma once

#include "platform/vcl/Forms.h"
#include "process/JobControls.h"
#include "process/ProcessFrame.h"

class TJobFrame : public TFrame, public TJobControls {
 public:
  using TFrame::TFrame;

  // Entering the frame focuses its tool bar.
  void FrameEnter(TObject*) {
    if (ToolBar1->CanFocus()) ToolBar1->SetFocus();
  }
  // Another cell chosen or the grid left: the current cell is fitted first.
  void sgTechnikaiAdatokSelectCell(TObject*, int, int, bool& CanSelect) {
    ReformatCurrentCell();
    CanSelect = true;
  }
  void sgTechnikaiAdatokExit(TObject*) { ReformatCurrentCell(); }

 protected:
  // Leaving a cell: its text fitted to its row's mask.
  virtual void ReformatCurrentCell() = 0;
};

// A job window with the rating rows.
class TRatedJobFrame : public TJobFrame, public TRatingControls {
 public:
  using TJobFrame::TJobFrame;
};

// A job window with the rating rows, the subjective checks and OBD.
class TCheckedJobFrame : public TRatedJobFrame, public TCheckControls {
 public:
  using TRatedJobFrame::TRatedJobFrame;

  // A double click, space or enter advances the selected check's state.
  void lvSzemrevetelezesDblClick(TObject*) { procframe::CycleCheck(lvSzemrevetelezes); }
  void lvSzemrevetelezesKeyPress(TObject*, char& Key) {
    if (Key == ' ' || Key == '\r') procframe::CycleCheck(lvSzemrevetelezes);
  }
};
