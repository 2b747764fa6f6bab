/* Index tables of timer handles, shared by relative and absolute timers. */
#include "tmr_internal.h"

#include "xpal_mem.h"

#include <stddef.h>

/* Hands out the cells of one array as handles: a cell in use holds a record pointer, a free one
   the address of the next free cell, and the last free one NULL. A stored address inside the array
   therefore marks a cell as free, which is how the lookup turns down a released handle. Take and
   release change the head and tail without locking, so callers must serialise them. */
static int PointsIntoTable(const TmrIndex *pstIndex, const void *p)
{
  const void *const *ppCell = (const void *const *)p;
  return pstIndex->ppCells != NULL && ppCell >= (const void *const *)pstIndex->ppCells &&
         ppCell < (const void *const *)pstIndex->ppCells + pstIndex->uiCells;
}

int tmr_indexInit(TmrIndex *pstIndex, uint32_t uiCells)
{
  if (uiCells == 0) {
    pstIndex->ppCells = NULL;
    pstIndex->uiCells = 0;
    pstIndex->ppHead = NULL;
    pstIndex->ppTail = NULL;
    return 0;
  }
  pstIndex->ppCells = (void **)XPAL_MemTypeMallocS(uiCells * (uint32_t)sizeof(void *), 0,
                                                   XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
  if (pstIndex->ppCells == NULL) {
    return -1;
  }
  pstIndex->uiCells = uiCells;
  for (uint32_t i = 0; i + 1u < uiCells; i++) {
    pstIndex->ppCells[i] = &pstIndex->ppCells[i + 1u];
  }
  pstIndex->ppCells[uiCells - 1u] = NULL;
  pstIndex->ppHead = &pstIndex->ppCells[0];
  pstIndex->ppTail = &pstIndex->ppCells[uiCells - 1u];
  return 0;
}

void tmr_indexFree(TmrIndex *pstIndex)
{
  (void)XPAL_MemTypeFreeD(pstIndex->ppCells, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
  pstIndex->ppCells = NULL;
  pstIndex->uiCells = 0;
  pstIndex->ppHead = NULL;
  pstIndex->ppTail = NULL;
}

void *tmr_indexRecord(const TmrIndex *pstIndex, const void *hCell)
{
  if (hCell == NULL || !PointsIntoTable(pstIndex, hCell)) {
    return NULL;
  }
  void *pContent = *(void *const *)hCell;
  /* With three cells and only cell 0 taken, cell 1 holds the address of cell 2 and cell 2 holds
     NULL, so both are refused here. */
  if (pContent == NULL || PointsIntoTable(pstIndex, pContent)) {
    return NULL;
  }
  return pContent;
}

void **tmr_indexTake(TmrIndex *pstIndex, void *pRecord)
{
  void **ppCell = pstIndex->ppHead;
  if (ppCell == NULL) {
    return NULL;
  }
  pstIndex->ppHead = (void **)*ppCell;
  if (pstIndex->ppHead == NULL) {
    pstIndex->ppTail = NULL;
  }
  *ppCell = pRecord;
  return ppCell;
}

void tmr_indexRelease(TmrIndex *pstIndex, void **ppCell)
{
  *ppCell = NULL;
  /* Joining at the tail means a stale handle stays invalid until the free cells ahead of it are
     used up. */
  if (pstIndex->ppTail != NULL) {
    *pstIndex->ppTail = ppCell;
  } else {
    pstIndex->ppHead = ppCell;
  }
  pstIndex->ppTail = ppCell;
}

int32_t tmr_indexOf(const TmrIndex *pstIndex, void *const *ppCell)
{
  return (int32_t)(ppCell - pstIndex->ppCells);
}
