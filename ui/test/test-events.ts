// Test support: calendar events with every field filled, so a case names only what it is about.

import type { CalEvent } from '../main/calendar/types';

/** A timed single event, 10:00–11:00, titled with its id unless told. */
export function testEvent(fields: Partial<CalEvent> & Pick<CalEvent, 'id' | 'date'>): CalEvent {
  return {
    title: fields.id,
    allDay: false,
    start: '10:00',
    end: '11:00',
    location: '',
    description: '',
    color: '#3b9eff',
    reminders: null,
    taskId: null,
    noteId: null,
    repeat: null,
    seriesId: null,
    occDate: null,
    cancelled: false,
    createdAt: 1,
    updatedAt: 1,
    ...fields,
  };
}
