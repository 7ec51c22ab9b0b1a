// The to-dos' public surface: the store, how a day groups them, and the menu the calendar
// shows. The window's own instance is made in window.ts.

export * from './types';
export { createTodoStore, prepareTodosQuit, validDay, type TodoData, type TodoDeps, type TodoStoreApi } from './store';
export { groupOf, groupTodos, homeRows, pendingCount, todoDay, type TodoDay, type TodoGroups } from './groups';
export { quickDays, todoMenu } from './todoMenu';
