export const PRODUCT_NAME = 'Nuvra';
export const APP_VERSION: string = __APP_VERSION__;
export const BROWSER_TEST_MODE_NOTICE = 'Modo de teste no navegador. Os dados de verdade ficam no app.';
