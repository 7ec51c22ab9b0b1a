import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import { setClock } from '../../shared/clock';
import { pinClock, storeOnDb, type TestStore } from '../../test/store-for-tests';
import { watchCompletions } from './completion';

let t: TestStore;
let shown: string[];
let stop: () => void;
let id: string;

beforeEach(async () => {
  pinClock();
  t = await storeOnDb();
  id = t.s.createTask({ title: 'Capa', statusId: 'st-doing' });
  shown = [];
  stop = watchCompletions(t.store, (taskId) => shown.push(taskId));
});
afterEach(() => {
  stop();
  setClock();
});

describe('the completion pop-up shows', () => {
  it.each<[string, (s: TestStore['s']) => void]>([
    ['the list’s checkbox', (s) => s.toggleDone(id)],
    ['a drag on the board', (s) => s.moveTask(id, 'st-done', 3)],
    ['the status chip', (s) => s.patchTask(id, { statusId: 'st-done' })],
  ])('for a task completed through %s', (_, complete) => {
    complete(t.s);
    expect(shown).toEqual([id]);
  });
});

describe('the completion pop-up stays away', () => {
  it.each<[string, (s: TestStore['s']) => void]>([
    [
      'when it is turned off',
      (s) => {
        s.setSetting('popups.report', false);
        s.toggleDone(id);
      },
    ],
    ['for a task created in a done column', (s) => s.createTask({ title: 'Já feita', statusId: 'st-done' })],
    ['for a move that is not into a done column', (s) => s.moveTask(id, 'st-review', 0)],
    [
      'for a move between two done columns',
      (s) => {
        s.toggleDone(id);
        shown.length = 0;
        s.moveTask(id, s.addStatus('st-done')!, 0);
      },
    ],
    [
      'when the undo of a reopening puts the task back among the done',
      (s) => {
        s.toggleDone(id);
        shown.length = 0;
        const reopened = s.toggleDone(id)!;
        s.undoMove(reopened);
      },
    ],
    [
      'for a column deleted into a done one with several tasks',
      (s) => {
        const column = s.addStatus('st-doing')!;
        s.createTask({ title: 'Um', statusId: column });
        s.createTask({ title: 'Dois', statusId: column });
        s.deleteStatus(column, 'st-done');
      },
    ],
  ])('%s', (_, act) => {
    act(t.s);
    expect(shown).toEqual([]);
  });

  it('for a completion undone and done again it shows once per completion', () => {
    const undo = t.s.toggleDone(id)!;
    t.s.undoMove(undo);
    t.s.toggleDone(id);
    expect(shown).toEqual([id, id]);
  });
});
