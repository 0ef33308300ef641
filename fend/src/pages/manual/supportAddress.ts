declare const __SORVEL_SUPPORT_URL__: string;

// The support contact page's address as the build set it; empty when the build named none.
export const kSupportAddress: string = __SORVEL_SUPPORT_URL__;
